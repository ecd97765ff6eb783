/*
 * Checks MprisDriver against fake media players on the D-Bus session bus. The driver keeps a
 * player window on a Desktop whose caption, window answers and tags follow the active player, and
 * it tells the window's watches of each change with the message a hook would see. The fixture owns
 * the temporary home, the desktop, the fakes and the driver. Tests add players, start the driver
 * and wait for its window, then record each watched message with the caption and status of that
 * moment, so the order of state updates against notices is checked. WaitFor and Settle run the Qt
 * event loop, through which bus traffic arrives.
 */
#include "platform/mpris/MprisDriver.h"

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QDBusConnection>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <gtest/gtest.h>

#include "sources/PlayerProbe.h"
#include "support/FakePlayer.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::FakePlayer;
using test::TemporaryFolder;
using test::TemporaryHome;

// One message a watch heard, with what a hook would have read at that instant. The defaulted ==
// lets whole sequences be compared at once.
struct Seen {
    WindowHandle window;
    WindowMessage message;
    std::uint64_t wParam;
    std::string captionThen; // the player's caption when the watch heard the message
    std::string statusThen;  // GetPlayerStatus of the player when the watch heard the message
    bool operator==(const Seen&) const = default;
};

// Runs the event loop in slices of its own (QEventLoop::exec, as the program's loop does: deferred deletions
// included) until the condition holds or ten seconds have passed.
bool WaitFor(const std::function<bool()>& condition) {
    QDeadlineTimer deadline(10000);
    // The condition is checked before every slice, so a condition already true returns without
    // running the loop at all.
    while (!condition()) {
        if (deadline.hasExpired()) {
            return false;
        }
        // A fresh loop per slice, quit by a 5 ms timer, hands control back here to look at the
        // condition again.
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}

// Lets the bus deliver whatever is on its way: a few round trips to the bus daemon and back.
void Settle() {
    QEventLoop loop;
    // After a first notice arrives, these extra 200 ms let any further ones come in. Comparing
    // seen_ whole then also shows that nothing extra was sent.
    QTimer::singleShot(200, &loop, &QEventLoop::quit);
    loop.exec();
}

QVariantMap Track(const QString& artist, const QString& title, const QString& url, qlonglong microseconds) {
    QVariantMap metadata = {{"xesam:artist", QStringList{artist}}, {"xesam:title", title}, {"xesam:url", url}};
    // A negative length leaves the length key out, as for a stream. The artist goes in as a
    // one-item list.
    if (microseconds >= 0) {
        metadata.insert("mpris:length", microseconds);
    }
    return metadata;
}

class MprisDriverTest : public ::testing::Test {
protected:
    // Every test of this fixture needs a session bus, and without one each stops here.
    void SetUp() override { ASSERT_TRUE(QDBusConnection::sessionBus().isConnected()) << "run under dbus-run-session"; }

    void TearDown() override {
        // The driver is destroyed before the players, so it is gone before any player leaves the
        // bus.
        driver_.reset();
        players_.clear();
    }

    FakePlayer& AddPlayer(const QString& name, const QString& status, const QVariantMap& metadata) {
        // Each fake is owned through a unique_ptr, so the returned reference stays valid as the
        // vector grows.
        players_.push_back(std::make_unique<FakePlayer>(name, status, metadata));
        // A fake that fails to start marks the test failed but does not stop it.
        EXPECT_TRUE(players_.back()->Run());
        return *players_.back();
    }

    void StartDriver() {
        driver_ = std::make_unique<MprisDriver>(desktop_, QDBusConnection::sessionBus());
        // A fatal assertion inside a helper returns only from the helper, and the test goes on
        // after it.
        ASSERT_TRUE(driver_->Start());
    }

    std::string Caption() { return desktop_.WindowText(FindPlayer(desktop_)).value_or("<no player>"); }

    // Records every listed message of a window with the caption and status seen at that moment.
    void Record(WindowHandle window, std::vector<WindowMessage> messages) {
        // The callback looks up the player window again at each message, and records Off as the
        // status when there is none.
        desktop_.Watch(window, std::move(messages), [this](WindowHandle w, WindowMessage m, std::uint64_t wp) {
            const WindowHandle player = FindPlayer(desktop_);
            seen_.push_back({w, m, wp, desktop_.WindowText(player).value_or("<no player>"),
                             player == 0 ? "Off" : GetPlayerStatus(desktop_, player)});
        });
    }

    // home_ is declared first, so it is made before every other member and destroyed after them.
    TemporaryHome home_;
    Desktop desktop_;
    std::vector<std::unique_ptr<FakePlayer>> players_;
    // Declared after desktop_, so it is destroyed before the desktop it was given.
    std::unique_ptr<MprisDriver> driver_;
    std::vector<Seen> seen_;
};

TEST_F(MprisDriverTest, RunningPlayerShowsItsSongAndAnswersTheThreeQuestions) {
    // 187,500,000 µs is 187.5 s. The answers below show it as 187 seconds and 3:07.
    AddPlayer("one", "Playing", Track("Artist", "Title", "file:///music/my%20song.mp3", 187'500'000));
    StartDriver();
    ASSERT_TRUE(WaitFor([&] { return FindPlayer(desktop_) != 0; }));
    const WindowHandle player = FindPlayer(desktop_);
    EXPECT_EQ(driver_->PlayerWindow(), player);

    EXPECT_EQ(Caption(), "1. Artist - Title - Winamp");
    EXPECT_EQ(GetPlayerTitle(desktop_, player), "Artist - Title");
    // Asked for the play state, the window answers 1 while the player plays.
    EXPECT_EQ(desktop_.SendMessage(player, WM_USER, 0, PlayerAskPlayState), 1);
    EXPECT_EQ(GetPlayerStatus(desktop_, player), "Playing");
    EXPECT_EQ(desktop_.SendMessage(player, WM_USER, 1, PlayerAskTrackLength), 187);
    EXPECT_EQ(GetSongLength(desktop_, player), "3:07");

    // With one player and a plain title the playlist position is 0, matching the caption's number
    // 1.
    EXPECT_EQ(desktop_.SendMessage(player, WM_USER, 0, PlayerAskPlaylistPosition), 0);
    // The track's path comes with the player's tags.
    EXPECT_EQ(driver_->CurrentTags().trackPath, "/music/my song.mp3");
}

TEST_F(MprisDriverTest, TrackWithoutLengthOrLocalFileAnswersNone) {
    // An http URL with no length, so no local path and no length can be given.
    AddPlayer("radio", "Paused", Track("Station", "News", "https://radio.example/live", -1));
    StartDriver();
    ASSERT_TRUE(WaitFor([&] { return FindPlayer(desktop_) != 0; }));
    const WindowHandle player = FindPlayer(desktop_);
    EXPECT_EQ(GetPlayerStatus(desktop_, player), "Paused");
    // A missing length is answered as -1 by the window and as an empty string by GetSongLength.
    EXPECT_EQ(desktop_.SendMessage(player, WM_USER, 1, PlayerAskTrackLength), -1);
    EXPECT_EQ(GetSongLength(desktop_, player), "");
    EXPECT_EQ(driver_->CurrentTags().trackPath, "");
}

TEST_F(MprisDriverTest, SongChangeReachesWatchesAsSetTextWithTheNewCaption) {
    FakePlayer& fake = AddPlayer("one", "Playing", Track("Old", "Song", "file:///music/old.mp3", 60'000'000));
    StartDriver();
    ASSERT_TRUE(WaitFor([&] { return FindPlayer(desktop_) != 0; }));
    const WindowHandle player = FindPlayer(desktop_);
    // Recording starts here, so the start-up state does not appear in seen_.
    Record(player, {WM_SETTEXT, WM_COMMAND});

    fake.SetMetadata(Track("New", "Tune", "file:///music/new.mp3", 245'000'000));
    ASSERT_TRUE(WaitFor([&] { return !seen_.empty(); }));
    Settle();
    // Only WM_SETTEXT comes, since the status did not change. The caption was already the new one
    // when the watch heard it.
    EXPECT_EQ(seen_, (std::vector<Seen>{{player, WM_SETTEXT, 0, "1. New - Tune - Winamp", "Playing"}}));
    // 245,000,000 µs is 245 s, which is 4 minutes 5 seconds.
    EXPECT_EQ(GetSongLength(desktop_, player), "4:05");
    EXPECT_EQ(driver_->CurrentTags().trackPath, "/music/new.mp3");

    // The same track announced again changes nothing that a hook could see.
    fake.SetMetadata(Track("New", "Tune", "file:///music/new.mp3", 245'000'000));
    Settle();
    EXPECT_EQ(seen_.size(), 1u);
}

TEST_F(MprisDriverTest, ASongHoldingANumberAndDotIsNumberedSoThatItsTitleComesBackWhole) {
    FakePlayer& fake = AddPlayer("one", "Playing", Track("A", "B", "file:///music/b.mp3", 1'000'000));
    StartDriver();
    ASSERT_TRUE(WaitFor([&] { return FindPlayer(desktop_) != 0; }));
    const WindowHandle player = FindPlayer(desktop_);

    // Each row holds the caption with its number, the title that must come back without that
    // number, the playlist position and the track path.
    struct Case {
        std::string name;
        QVariantMap metadata;
        std::string caption;
        std::string title;
        std::int64_t position;
        std::string file;
    };
    // In every row the expected number passes over each "N. " the song text already holds. For
    // example, "1. 2. 3. " holds 1 to 3, so it gets 4, and "Track 11. Live" holds "1. ", so it
    // gets 2. The position answered is the number less one. The untagged row shows the decoded
    // file name in place of artist and title.
    const std::vector<Case> cases = {
        {"number in the title", Track("Band", "Track 11. Live", "file:///music/t.mp3", 1'000'000),
         "2. Band - Track 11. Live - Winamp", "Band - Track 11. Live", 1, "/music/t.mp3"},
        {"movement number", Track("Orchestra", "Symphony No. 1. Allegro", "file:///music/s.mp3", 1'000'000),
         "2. Orchestra - Symphony No. 1. Allegro - Winamp", "Orchestra - Symphony No. 1. Allegro", 1, "/music/s.mp3"},
        {"untagged file",
         {{"xesam:url", "file:///music/01.%20Intro.mp3"}},
         "2. 01. Intro.mp3 - Winamp",
         "01. Intro.mp3",
         1,
         "/music/01. Intro.mp3"},
        {"several numbers taken", Track("1. 2. 3. ", "x", "file:///music/x.mp3", 1'000'000),
         "4. 1. 2. 3.  - x - Winamp", "1. 2. 3.  - x", 3, "/music/x.mp3"},
        {"number free again", Track("Artist", "Title", "file:///music/a.mp3", 1'000'000), "1. Artist - Title - Winamp",
         "Artist - Title", 0, "/music/a.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fake.SetMetadata(c.metadata);
        // No watch records here, so each change is awaited by its caption.
        ASSERT_TRUE(WaitFor([&] { return Caption() == c.caption; })) << Caption();
        EXPECT_EQ(GetPlayerTitle(desktop_, player), c.title);
        EXPECT_EQ(desktop_.SendMessage(player, WM_USER, 0, PlayerAskPlaylistPosition), c.position);
        EXPECT_EQ(driver_->CurrentTags().trackPath, c.file);
    }
}

TEST_F(MprisDriverTest, PlaybackChangesReachWatchesAsThePlayersCommands) {
    FakePlayer& fake = AddPlayer("one", "Stopped", Track("A", "B", "file:///music/b.mp3", 1'000'000));
    StartDriver();
    ASSERT_TRUE(WaitFor([&] { return FindPlayer(desktop_) != 0; }));
    const WindowHandle player = FindPlayer(desktop_);
    // Both messages are recorded, so a stray caption notice would show up as an extra entry.
    Record(player, {WM_SETTEXT, WM_COMMAND});

    struct Case {
        QString status;
        std::uint64_t command;
        std::string statusText;
    };
    // Play appears twice so that resuming after a pause is checked as well.
    const std::vector<Case> cases = {
        {"Playing", PlayerCommandPlay, "Playing"},
        {"Paused", PlayerCommandPause, "Paused"},
        {"Playing", PlayerCommandPlay, "Playing"},
        {"Stopped", PlayerCommandStop, "Stopped"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.statusText);
        seen_.clear();
        // Only the status changes. The recorded caption must stay the same, and the status must
        // already be the new one when the command is heard.
        fake.SetStatus(c.status);
        ASSERT_TRUE(WaitFor([&] { return !seen_.empty(); }));
        Settle();
        EXPECT_EQ(seen_, (std::vector<Seen>{{player, WM_COMMAND, c.command, "1. A - B - Winamp", c.statusText}}));
    }
}

TEST_F(MprisDriverTest, SongAndStateChangedTogetherAreBothInPlaceForEitherNotice) {
    FakePlayer& fake = AddPlayer("one", "Playing", Track("A", "One", "file:///music/1.mp3", 1'000'000));
    StartDriver();
    ASSERT_TRUE(WaitFor([&] { return FindPlayer(desktop_) != 0; }));
    const WindowHandle player = FindPlayer(desktop_);
    Record(player, {WM_SETTEXT, WM_COMMAND});

    // Status and song change in one property change. Both notices must see both new values, with
    // the caption notice first.
    fake.SetBoth("Paused", Track("A", "Two", "file:///music/2.mp3", 2'000'000));
    ASSERT_TRUE(WaitFor([&] { return seen_.size() >= 2; }));
    Settle();
    EXPECT_EQ(seen_, (std::vector<Seen>{{player, WM_SETTEXT, 0, "1. A - Two - Winamp", "Paused"},
                                        {player, WM_COMMAND, PlayerCommandPause, "1. A - Two - Winamp", "Paused"}}));

    // Properties that are only declared changed are asked for.
    seen_.clear();
    // This time the fake declares both properties changed without giving their values, so the
    // driver has to fetch them.
    fake.Invalidate("Playing", Track("A", "Three", "file:///music/3.mp3", 3'000'000));
    ASSERT_TRUE(WaitFor([&] { return seen_.size() >= 2; }));
    EXPECT_EQ(Caption(), "1. A - Three - Winamp");
    EXPECT_EQ(GetPlayerStatus(desktop_, player), "Playing");
}

TEST_F(MprisDriverTest, PlayerThatAppearsComesUpInTheForeground) {
    StartDriver();
    Settle();
    EXPECT_EQ(FindPlayer(desktop_), 0u);
    // Watches for a new window on the program manager before any player exists.
    Record(desktop_.ProgramManager(), {WM_NEWWINDOW});
    WindowHandle foregroundThen = 0;
    // A second watch on the same message reads which window is in front when the notice comes.
    desktop_.Watch(desktop_.ProgramManager(), {WM_NEWWINDOW}, [&](WindowHandle, WindowMessage, std::uint64_t) {
        foregroundThen = desktop_.GetForegroundWindow();
    });

    AddPlayer("late", "Playing", Track("Late", "Comer", "file:///music/late.mp3", 10'000'000));
    ASSERT_TRUE(WaitFor([&] { return !seen_.empty(); }));
    Settle();
    const WindowHandle player = FindPlayer(desktop_);
    ASSERT_NE(player, 0u);
    EXPECT_EQ(seen_,
              (std::vector<Seen>{{desktop_.ProgramManager(), WM_NEWWINDOW, 0, "1. Late - Comer - Winamp", "Playing"}}));
    // The new player window is already in front when its arrival is announced.
    EXPECT_EQ(foregroundThen, player);
    EXPECT_EQ(desktop_.WindowClass(player), "Winamp v1.x");
}

TEST_F(MprisDriverTest, PlayerThatLeavesIsClosedAndGone) {
    struct Case {
        std::string name;
        std::function<void(FakePlayer&)> leave;
    };
    // Quitting and only giving up the bus name must end the same way.
    const std::vector<Case> cases = {
        {"quits", [](FakePlayer& p) { p.Quit(); }},
        {"drops its name", [](FakePlayer& p) { p.DropName(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        seen_.clear();
        // The name comes from the vector's size, p0 then p1, so the second case gets a bus name of
        // its own.
        FakePlayer& fake = AddPlayer(QString::fromStdString("p" + std::to_string(players_.size())), "Playing",
                                     Track("A", "B", "file:///music/b.mp3", 1'000'000));
        StartDriver();
        ASSERT_TRUE(WaitFor([&] { return FindPlayer(desktop_) != 0; }));
        const WindowHandle player = FindPlayer(desktop_);
        Record(player, {WM_CLOSE, WM_DESTROY});
        bool existedAtClose = false;
        // WM_CLOSE must come while the window still exists, and WM_DESTROY after it.
        desktop_.Watch(player, {WM_CLOSE},
                       [&](WindowHandle w, WindowMessage, std::uint64_t) { existedAtClose = desktop_.IsWindow(w); });

        c.leave(fake);
        ASSERT_TRUE(WaitFor([&] { return seen_.size() >= 2; }));
        EXPECT_EQ(seen_.at(0).message, WM_CLOSE);
        EXPECT_EQ(seen_.at(1).message, WM_DESTROY);
        EXPECT_TRUE(existedAtClose);
        EXPECT_FALSE(desktop_.IsWindow(player));
        EXPECT_EQ(FindPlayer(desktop_), 0u);
        EXPECT_EQ(driver_->PlayerWindow(), 0u);
        // A window that is gone answers 0.
        EXPECT_EQ(desktop_.SendMessage(player, WM_USER, 0, PlayerAskPlayState), 0);
        // Ends this case's driver before the next case starts another.
        driver_.reset();
    }
}

TEST_F(MprisDriverTest, PlayingPlayerIsPreferredAndTheOtherTakesOverWhenItLeaves) {
    AddPlayer("first", "Paused", Track("First", "Paused Song", "file:///music/f.mp3", 1'000'000));
    FakePlayer& second = AddPlayer("second", "Playing", Track("Second", "Live Song", "file:///music/s.mp3", 2'000'000));
    StartDriver();
    // Of a paused and a playing player, the playing one is shown.
    ASSERT_TRUE(WaitFor([&] { return Caption() == "1. Second - Live Song - Winamp"; }));
    const WindowHandle player = FindPlayer(desktop_);
    Record(player, {WM_SETTEXT, WM_COMMAND, WM_CLOSE});

    // The playing player leaves. The paused one takes over the same window with a caption notice,
    // then a pause command, and no close.
    second.Quit();
    ASSERT_TRUE(WaitFor([&] { return seen_.size() >= 2; }));
    Settle();
    EXPECT_EQ(seen_, (std::vector<Seen>{
                         {player, WM_SETTEXT, 0, "1. First - Paused Song - Winamp", "Paused"},
                         {player, WM_COMMAND, PlayerCommandPause, "1. First - Paused Song - Winamp", "Paused"},
                     }));
    EXPECT_EQ(FindPlayer(desktop_), player) << "the window stays while a player is left";
    EXPECT_EQ(driver_->CurrentTags().trackPath, "/music/f.mp3");
}

TEST_F(MprisDriverTest, AnswersComeFromAnotherThreadWithoutTheBus) {
    AddPlayer("one", "Paused", Track("A", "B", "file:///music/b.mp3", 90'000'000));
    StartDriver();
    ASSERT_TRUE(WaitFor([&] { return FindPlayer(desktop_) != 0; }));
    // The worker asks while this thread runs no event loop: answers come from what the driver holds.
    std::atomic<int> wrong = 0;
    std::thread worker([&] {
        for (int i = 0; i < 1000; ++i) {
            const WindowHandle player = FindPlayer(desktop_);
            if (GetPlayerStatus(desktop_, player) != "Paused" ||
                desktop_.SendMessage(player, WM_USER, 1, PlayerAskTrackLength) != 90) {
                ++wrong;
            }
        }
    });
    // The main thread waits in join without running an event loop, so nothing can arrive from the
    // bus meanwhile.
    worker.join();
    EXPECT_EQ(wrong, 0);
}

// The tags of the active player's track are cached as the bus delivers them, follow its changes, are answered on
// another thread while this one runs no event loop, and are gone with the last player.
TEST_F(MprisDriverTest, TheActivePlayersTagsAreCachedAndGoWithIt) {
    QVariantMap metadata = Track("Band", "Song", "file:///music/a%20b.flac", 187'000'000);
    metadata.insert("xesam:album", "Album");
    // Genre is a list of two, and the tags keep only the first. The comment list is joined with a
    // space.
    metadata.insert("xesam:genre", QStringList{"Jazz", "Swing"});
    metadata.insert("xesam:comment", QStringList{"first", "second"});
    FakePlayer& fake = AddPlayer("tagged", "Playing", metadata);
    StartDriver();
    ASSERT_TRUE(WaitFor([&] { return FindPlayer(desktop_) != 0; }));
    PlayerTags fromWorker;
    // Read from another thread while this one only waits.
    std::thread worker([&] { fromWorker = driver_->CurrentTags(); });
    worker.join();
    // 187,000,000 µs gives 187 s, and %20 in the URL becomes a space.
    EXPECT_EQ(fromWorker, (PlayerTags{.trackPath = "/music/a b.flac",
                                      .title = "Song",
                                      .artist = "Band",
                                      .album = "Album",
                                      .genre = "Jazz",
                                      .comment = "first second",
                                      .lengthSeconds = 187}));

    // This track has no album, genre, comment or length, so those fields must compare equal to
    // their defaults.
    fake.SetMetadata(Track("Other", "Next", "file:///music/next.ogg", -1));
    ASSERT_TRUE(WaitFor([&] { return driver_->CurrentTags().title == "Next"; }));
    EXPECT_EQ(driver_->CurrentTags(), (PlayerTags{.trackPath = "/music/next.ogg", .title = "Next", .artist = "Other"}));

    fake.Quit();
    ASSERT_TRUE(WaitFor([&] { return FindPlayer(desktop_) == 0; }));
    // With the last player gone, the tags are back to a default PlayerTags.
    EXPECT_EQ(driver_->CurrentTags(), PlayerTags());
}

TEST(MprisDriverNoBusTest, WithoutASessionBusNothingHappens) {
    const TemporaryFolder dir;
    // A socket path in an empty folder. No bus listens there, so the connection fails.
    const QString address = QStringLiteral("unix:path=") + QString::fromStdString(dir.File("no-bus-here"));
    QDBusConnection none = QDBusConnection::connectToBus(address, QStringLiteral("no-bus"));
    ASSERT_FALSE(none.isConnected());
    Desktop desktop;
    {
        // The driver is destroyed at the end of the block, before the named connection is dropped.
        MprisDriver driver(desktop, none);
        EXPECT_FALSE(driver.Start());
        EXPECT_EQ(driver.PlayerWindow(), 0u);
        EXPECT_EQ(FindPlayer(desktop), 0u);
    }
    // Removes the named connection so that it does not stay registered after the test.
    QDBusConnection::disconnectFromBus(QStringLiteral("no-bus"));
}

} // namespace
} // namespace kestrelite
