// The player-driven refreshes of the running program: an MPRIS player on the private session bus starts,
// changes song and state and quits, and the server sees the captured profile re-sent each time.

#include <sys/socket.h>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "Loopback.h"
#include "MainFormProbe.h"
#include "shell/MainForm.h"
#include "support/FakePlayer.h"
#include "support/FlapFrames.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::FreePort;
using test::MessengerServer;
using test::ProfileFrame;
using test::ReadExactly;
using test::ReadFrame;
using test::Server;
using test::Socks4Connect;
using test::Song;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;
using test::Write;

// The profile text of a re-sent request (TLV 2 right after the 33-byte TLV 1), or nullopt.
std::optional<std::string> ProfileOf(const Bytes& frame) {
    const std::size_t at = 6 + 10 + 4 + 33;
    if (frame.size() < at + 4) {
        return std::nullopt;
    }
    return frame.substr(at + 4, BytesToWord(frame.substr(at + 2, 2)));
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

    const std::unique_ptr<Server> server = MessengerServer();
    ASSERT_NE(server, nullptr);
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

// A capture that shows the player waits a moment for it; a reset of the server during that wait ends the
// connection all the same, and the slot's next connection, a plain one, gets nothing of that profile.
TEST_F(MainFormPlayerTest, AConnectionResetWhileItsProfileIsCapturedLeavesNothingForTheSlot) {
    Desktop desktop;
    MainForm form(desktop, folder_.Path());
    form.Start();
    ASSERT_EQ(form.Listening(), 1);
    const Ots& proxy = MainFormProbe::Proxy(form);
    test::FakePlayer player("kestrelitetest", "Playing", Song("Band", "Song", 187000000));
    ASSERT_TRUE(player.Run());
    const auto messenger = MessengerServer();
    ASSERT_NE(messenger, nullptr);
    auto client = Socks4Connect(proxyPort_, messenger->Address(), messenger->Port());
    ASSERT_NE(client, nullptr);
    QTcpSocket* far = messenger->Accept();
    ASSERT_NE(far, nullptr);
    ASSERT_EQ(proxy.Slot(1).DestPort, 5190);

    // The reset comes while the capture waits for the player: its slot is taken at once, its request goes out
    // 0.3 s later.
    Write(*client, ProfileFrame("first user %ws"));
    const ProfileTable& profiles = MainFormProbe::Profiles(form).Table();
    ASSERT_TRUE(WaitUntil([&] { return profiles.Count() > 1 && profiles.Slot(1).SockIndex == 1; }));
    const linger abortive{1, 0}; // a zero linger time makes the close a reset
    setsockopt(static_cast<int>(far->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive);
    far->abort();
    ASSERT_TRUE(WaitUntil([&] { return proxy.Slot(1).DestPort == 0; }));

    Server plain;
    auto raw = Socks4Connect(proxyPort_, plain.Address(), plain.Port());
    ASSERT_NE(raw, nullptr);
    QTcpSocket* plainFar = plain.Accept();
    ASSERT_NE(plainFar, nullptr);
    ASSERT_EQ(proxy.Slot(1).DestPort, plain.Port());
    Write(*raw, "raw bytes");
    ASSERT_EQ(ReadExactly(*plainFar, 9), "raw bytes");

    // A live messenger connection in another slot shows when the refresh has sent its re-sends.
    auto witness = Socks4Connect(proxyPort_, messenger->Address(), messenger->Port());
    ASSERT_NE(witness, nullptr);
    QTcpSocket* witnessFar = messenger->Accept();
    ASSERT_NE(witnessFar, nullptr);
    Write(*witness, ProfileFrame("witness %ws"));
    ASSERT_TRUE(ReceiveProfile(*witnessFar, "witness Playing"));
    form.update();
    EXPECT_TRUE(ReceiveProfile(*witnessFar, "witness Playing"));
    EXPECT_FALSE(ReadExactly(*plainFar, 1, 300));
}

} // namespace
} // namespace kestrelite
