// The player-driven refreshes of the running program: an MPRIS player on the private session bus starts,
// changes song and state and quits, and the server sees the captured profile re-sent each time.

#include <sys/socket.h>

#include <QElapsedTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include "shell/MainForm.h"
#include "support/FakePlayer.h"
#include "support/FlapFrames.h"
#include "support/Loopback.h"
#include "support/MainFormProbe.h"
#include "support/MusicTools.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::FreePort;
using test::MessengerServer;
using test::ProfileFrame;
using test::ReadExactly;
using test::ReadFrame;
using test::ReceiveProfile;
using test::Server;
using test::Socks4Connect;
using test::Song;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;
using test::Write;

class MainFormPlayerTest : public ::testing::Test {
protected:
    MainFormPlayerTest() {
        proxyPort_ = FreePort();
        folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(proxyPort_) + "\r\n0\r\n\r\n");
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

    std::optional<test::MessengerLink> link = test::OpenMessengerLink(proxyPort_);
    ASSERT_TRUE(link.has_value());
    const std::unique_ptr<QTcpSocket>& client = link->client;
    QTcpSocket* far = link->far;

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

// With "Read ID3 Tags" on, each song value comes from the playing file's tag, else from the player's metadata: a
// FLAC file has no ID3 tag, an MP3 tagged with its title only has no album, and a player that tells nothing but
// the file leaves what the file has. Files made by the tools users have; the player on the private session bus.
TEST_F(MainFormPlayerTest, SongValuesComeFromTheFilesTagThenFromThePlayer) {
    if (const std::string missing = test::MissingTools("sox flac lame id3v2 mid3v2"); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing << "(scripts/deps.sh installs them)";
    }
    const TemporaryFolder music;
    const std::string flac = test::MakeMusicFile(
        music.Path(), "song.flac",
        "flac -s --tag=TITLE='File Title' --tag=ARTIST='File Artist' --tag=ALBUM='File Album' -o song.flac tone.wav");
    const std::string titleOnly = test::MakeMusicFile(
        music.Path(), "title.mp3", "lame --quiet tone.wav title.mp3 && id3v2 -t 'File Title' title.mp3");
    const std::string titleAndAlbum =
        test::MakeMusicFile(music.Path(), "album.mp3",
                            "lame --quiet tone.wav album.mp3 && mid3v2 -t 'File Title' -A 'File Album' album.mp3");
    ASSERT_FALSE(flac.empty() || titleOnly.empty() || titleAndAlbum.empty());
    const auto url = [](const std::string& path) {
        return QUrl::fromLocalFile(QString::fromStdString(path)).toString();
    };
    const auto tagged = [&url](const QString& artist, const QString& title, qlonglong microseconds,
                               const std::string& path) {
        QVariantMap metadata = Song(artist, title, microseconds, url(path));
        metadata.insert(QStringLiteral("xesam:album"), QStringLiteral("Player Album"));
        return metadata;
    };

    folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n" + std::to_string(proxyPort_) + "\r\n0\r\n\r\n");
    Desktop desktop;
    MainForm form(desktop, folder_.Path());
    form.Start();
    ASSERT_EQ(form.Listening(), 1);
    std::optional<test::MessengerLink> link = test::OpenMessengerLink(proxyPort_);
    ASSERT_TRUE(link.has_value());
    const std::unique_ptr<QTcpSocket>& client = link->client;
    QTcpSocket* far = link->far;
    Write(*client, ProfileFrame("%wt|%war|%wal|%wl"));
    ASSERT_TRUE(ReceiveProfile(*far, "|||"));

    test::FakePlayer player("kestrelitetags", "Playing", tagged("Player Artist", "Player Title", 187000000, flac));
    ASSERT_TRUE(player.Run());
    EXPECT_TRUE(ReceiveProfile(*far, "Player Title|Player Artist|Player Album|3:07"));

    player.SetMetadata(tagged("Band", "Other", 61000000, titleOnly));
    EXPECT_TRUE(ReceiveProfile(*far, "File Title|Band|Player Album|0:01"));

    player.SetMetadata({{QStringLiteral("xesam:url"), url(titleAndAlbum)}});
    EXPECT_TRUE(ReceiveProfile(*far, "File Title||File Album|0:01"));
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
