// The player-driven refreshes of the running program: an MPRIS player on the private session bus starts,
// changes song and state and quits, and the server sees the captured profile re-sent each time.

#include <random>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "Loopback.h"
#include "shell/MainForm.h"
#include "support/FakePlayer.h"
#include "support/FlapFrames.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::FreePort;
using test::ProfileFrame;
using test::ReadFrame;
using test::Server;
using test::Socks4Connect;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::Write;

// The profile text of a re-sent request (TLV 2 right after the 33-byte TLV 1), or nullopt.
std::optional<std::string> ProfileOf(const Bytes& frame) {
    const std::size_t at = 6 + 10 + 4 + 33;
    if (frame.size() < at + 4) {
        return std::nullopt;
    }
    return frame.substr(at + 4, BytesToWord(frame.substr(at + 2, 2)));
}

QVariantMap Song(const QString& artist, const QString& title, qlonglong microseconds) {
    return {{"xesam:artist", QStringList{artist}},
            {"xesam:title", title},
            {"mpris:length", microseconds},
            {"xesam:url", "file:///music/song.mp3"}};
}

class MainFormPlayerTest : public ::testing::Test {
protected:
    MainFormPlayerTest() {
        proxyPort_ = FreePort();
        folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(proxyPort_) + "\r\n0\r\n\r\n");
    }

    // Reads re-sent requests until one shows the expected profile; false when none does in time.
    static bool ReceiveProfile(QTcpSocket& server, const std::string& expected, int timeoutMs = 8000) {
        QElapsedTimer clock;
        clock.start();
        std::string last;
        while (clock.elapsed() < timeoutMs) {
            const auto frame = ReadFrame(server, static_cast<int>(timeoutMs - clock.elapsed()));
            if (!frame) {
                break;
            }
            last = ProfileOf(*frame).value_or("(not a profile)");
            if (last == expected) {
                return true;
            }
        }
        ADD_FAILURE() << "expected \"" << expected << "\", last seen \"" << last << "\"";
        return false;
    }

    TemporaryHome home_;
    TemporaryFolder folder_;
    std::uint16_t proxyPort_ = 0;
};

TEST_F(MainFormPlayerTest, PlayerStartSongChangePauseAndQuitEachResendTheProfile) {
    Desktop desktop;
    MainForm form(desktop, folder_.Path());
    form.Start();
    ASSERT_EQ(form.Listening(), 1);

    std::unique_ptr<Server> server;
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 20 && !(server && server->Listening()); ++attempt) {
        server = std::make_unique<Server>(
            QHostAddress(QString("127.0.%1.%2").arg(random() % 200 + 10).arg(random() % 250 + 2)), 5190);
    }
    ASSERT_TRUE(server->Listening());
    auto client = Socks4Connect(proxyPort_, server->Address(), server->Port());
    ASSERT_NE(client, nullptr);
    QTcpSocket* far = server->Accept();
    ASSERT_NE(far, nullptr);

    Write(*client, ProfileFrame("%ws|%wt|%wl"));
    ASSERT_TRUE(ReceiveProfile(*far, "||"));

    test::FakePlayer player("kestrelitetest", "Playing", Song("Band", "Song", 187000000));
    ASSERT_TRUE(player.Run());
    EXPECT_TRUE(ReceiveProfile(*far, "Playing|Band - Song|3:07"));

    player.SetMetadata(Song("Band", "Other", 61000000));
    EXPECT_TRUE(ReceiveProfile(*far, "Playing|Band - Other|1:01"));

    player.SetStatus("Paused");
    EXPECT_TRUE(ReceiveProfile(*far, "Paused|Band - Other|1:01"));

    player.Quit();
    EXPECT_TRUE(ReceiveProfile(*far, "Off|Band - Other|1:01", 3 * MainForm::WinInterval));
}

} // namespace
} // namespace kestrelite
