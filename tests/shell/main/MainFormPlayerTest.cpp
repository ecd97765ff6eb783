// The player-driven refreshes of the running program: an MPRIS player on the private session bus starts,
// changes song and state and quits, and the server sees the captured profile re-sent each time. The proxy runs on
// in-memory sockets, whose clock the win timer runs on.

#include <atomic>
#include <cerrno>
#include <optional>
#include <string>

#include <QUrl>

#include <gtest/gtest.h>

#include "MemoryMainForm.h"
#include "shell/MainForm.h"
#include "sources/PlayerProbe.h"
#include "support/FakePlayer.h"
#include "support/FlapFrames.h"
#include "support/HeldWorker.h"
#include "support/MainFormProbe.h"
#include "support/MusicTools.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::MemoryMainForm;
using test::ProfileFrame;
using test::ProxiedConnection;
using test::Song;
using test::TemporaryFolder;
using test::TemporaryHome;

class MainFormPlayerTest : public ::testing::Test {
protected:
    MainFormPlayerTest() { folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n1080\r\n0\r\n\r\n"); }

    // A main object on the private session bus, where the tests' players are.
    MemoryMainForm& Start() {
        main_ = std::make_unique<MemoryMainForm>(folder_.Path(), QDBusConnection::sessionBus());
        main_->Form().Start();
        EXPECT_EQ(main_->Form().Listening(), 1);
        return *main_;
    }

    // Starts a player and waits until the program knows it, and until the refresh its arrival started is over.
    bool StartPlayer(test::FakePlayer& player) {
        return player.Run() && main_->WaitUntil([this] {
            return FindPlayer(main_->WindowDesktop()) != 0 && !MainFormProbe::FormWorker(main_->Form()).IsBusy();
        });
    }

    TemporaryHome home_;
    TemporaryFolder folder_;
    std::unique_ptr<MemoryMainForm> main_;
};

TEST_F(MainFormPlayerTest, PlayerStartSongChangePauseAndQuitEachResendTheProfile) {
    MemoryMainForm& main = Start();
    const ProxiedConnection c = main.ConnectToMessenger();
    ASSERT_NE(c.client, nullptr);

    c.client->Deliver(ProfileFrame("%ws|%wt|%wl"));
    ASSERT_TRUE(main.ReceiveProfile(*c.server, "||"));

    test::FakePlayer player("kestrelitetest", "Playing", Song("Band", "Song", 187000000));
    ASSERT_TRUE(player.Run());
    EXPECT_TRUE(main.ReceiveProfile(*c.server, "Playing|Band - Song|3:07"));

    player.SetMetadata(Song("Band", "Other", 61000000));
    EXPECT_TRUE(main.ReceiveProfile(*c.server, "Playing|Band - Other|1:01"));

    player.SetStatus("Paused");
    EXPECT_TRUE(main.ReceiveProfile(*c.server, "Paused|Band - Other|1:01"));

    // The player's window closes; the profile goes again at the next tick of the win timer.
    player.Quit();
    ASSERT_TRUE(main.WaitUntil(
        [&] { return FindPlayer(main.WindowDesktop()) == 0 && MainFormProbe::WinTimer(main.Form()).Running(); }));
    EXPECT_EQ(main.Unread(*c.server), "");
    main.AdvanceClock(MainForm::WinInterval);
    EXPECT_TRUE(main.ReceiveProfile(*c.server, "Off|Band - Other|1:01"));
}

// With "Read ID3 Tags" on, each song value comes from the playing file's tag, else from the player's metadata: a
// FLAC file has no ID3 tag, an MP3 tagged with its title only has no album, and a player that tells nothing but
// the file leaves what the file has. Files made by the tools users have; the player on the private session bus.
TEST_F(MainFormPlayerTest, SongValuesComeFromTheFilesTagThenFromThePlayer) {
    if (const std::string missing = test::MissingTools("sox flac lame id3v2 mid3v2"); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing << "(scripts/deps.sh test installs them)";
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

    folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n1080\r\n0\r\n\r\n");
    MemoryMainForm& main = Start();
    const ProxiedConnection c = main.ConnectToMessenger();
    ASSERT_NE(c.client, nullptr);
    c.client->Deliver(ProfileFrame("%wt|%war|%wal|%wl"));
    ASSERT_TRUE(main.ReceiveProfile(*c.server, "|||"));

    test::FakePlayer player("kestrelitetags", "Playing", tagged("Player Artist", "Player Title", 187000000, flac));
    ASSERT_TRUE(player.Run());
    EXPECT_TRUE(main.ReceiveProfile(*c.server, "Player Title|Player Artist|Player Album|3:07"));

    player.SetMetadata(tagged("Band", "Other", 61000000, titleOnly));
    EXPECT_TRUE(main.ReceiveProfile(*c.server, "File Title|Band|Player Album|0:01"));

    player.SetMetadata({{QStringLiteral("xesam:url"), url(titleAndAlbum)}});
    EXPECT_TRUE(main.ReceiveProfile(*c.server, "File Title||File Album|0:01"));
}

// With "Read ID3 Tags" on, a capture waits for the song file's tags, read on the program's one worker thread. When
// that read does not come back (the worker held here as a file on a hung network mount holds it), the capture
// goes on within the bound with the player's own tags, the client's next frame right behind it; what the read
// finds once the worker is free changes no later profile.
TEST_F(MainFormPlayerTest, ACaptureWhoseTagReadHangsGoesOnWithThePlayersTags) {
    const TemporaryFolder music;
    // An ID3v1 tag alone: bytes 0-2 "TAG", 3-32 title, 33-62 artist, 63-92 album, 93-96 year, 97-126 comment,
    // 127 genre (none). No MPEG frame, so the length is the player's.
    const std::string song = music.Write("song.mp3", "TAG" + std::string("File Title").append(20, '\0') +
                                                         std::string(30 + 30 + 4 + 30, '\0') + '\xFF');
    folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n1\r\n1080\r\n0\r\n\r\n");
    MemoryMainForm& main = Start();
    test::FakePlayer player(
        "kestrelitehang", "Playing",
        Song("Band", "Player Title", 187000000, QUrl::fromLocalFile(QString::fromStdString(song)).toString()));
    ASSERT_TRUE(StartPlayer(player));
    const ProxiedConnection c = main.ConnectToMessenger();
    ASSERT_NE(c.client, nullptr);

    // With the worker free the file's own title shows.
    c.client->Deliver(ProfileFrame("%wt|%wl"));
    ASSERT_TRUE(main.ReceiveProfile(*c.server, "File Title|3:07"));

    test::HeldWorker hungDisk(MainFormProbe::FormWorker(main.Form()));
    c.client->Deliver(ProfileFrame("again %wt|%wl") + test::FlapFrame(2, 1, "after"));
    EXPECT_TRUE(main.ReceiveProfile(*c.server, "again Player Title|3:07"));
    const std::optional<std::string> after = main.ReadFrame(*c.server);
    ASSERT_TRUE(after.has_value());
    EXPECT_EQ(after->substr(6), "after");

    // The read comes back once the worker is let go; then a refresh re-sends the profile as it stands.
    hungDisk.Release();
    std::atomic<bool> drained{false};
    MainFormProbe::FormWorker(main.Form()).Post([&drained] { drained = true; });
    ASSERT_TRUE(main.WaitUntil([&drained] { return drained.load(); }));
    main.Form().update();
    EXPECT_TRUE(main.ReceiveProfile(*c.server, "again Player Title|3:07"));
}

// A capture that shows the player waits a moment for it; a reset of the server during that wait ends the
// connection all the same, and the slot's next connection, a plain one, gets nothing of that profile.
TEST_F(MainFormPlayerTest, AConnectionResetWhileItsProfileIsCapturedLeavesNothingForTheSlot) {
    MemoryMainForm& main = Start();
    MainForm& form = main.Form();
    const Ots& proxy = MainFormProbe::Proxy(form);
    test::FakePlayer player("kestrelitetest", "Playing", Song("Band", "Song", 187000000));
    ASSERT_TRUE(StartPlayer(player));
    const ProxiedConnection first = main.ConnectToMessenger();
    ASSERT_NE(first.client, nullptr);
    ASSERT_EQ(first.index, 1);
    ASSERT_EQ(proxy.Slot(1).DestPort, 5190);

    // The reset comes while the capture waits for the player: its slot is taken at once, its request goes out
    // 0.3 s later.
    first.client->Deliver(ProfileFrame("first user %ws"));
    const ProfileTable& profiles = MainFormProbe::Profiles(form).Table();
    ASSERT_TRUE(main.WaitUntil([&] { return profiles.Count() > 1 && profiles.Slot(1).SockIndex == 1; }));
    ASSERT_EQ(first.server->TakeSent(), "") << "the capture waits for the player";
    first.server->Fail(ECONNRESET, "Connection reset by peer");
    ASSERT_TRUE(main.WaitUntil([&] { return proxy.Slot(1).DestPort == 0; }));

    const ProxiedConnection plain = main.Connect(0x0A000009, 80);
    ASSERT_NE(plain.client, nullptr);
    ASSERT_EQ(plain.index, 1);
    ASSERT_EQ(proxy.Slot(1).DestPort, 80);
    plain.client->Deliver("raw bytes");
    ASSERT_EQ(plain.server->TakeSent(), "raw bytes");

    // A live messenger connection in another slot shows when the refresh has sent its re-sends.
    const ProxiedConnection witness = main.ConnectToMessenger();
    ASSERT_NE(witness.client, nullptr);
    witness.client->Deliver(ProfileFrame("witness %ws"));
    ASSERT_TRUE(main.ReceiveProfile(*witness.server, "witness Playing"));
    form.update();
    EXPECT_TRUE(main.ReceiveProfile(*witness.server, "witness Playing"));
    EXPECT_EQ(main.Unread(*plain.server), "");
}

} // namespace
} // namespace kestrelite
