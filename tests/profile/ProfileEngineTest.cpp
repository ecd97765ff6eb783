/*
 * Drives ProfileEngine through a fixture that swaps its timer, worker thread and sender for
 * recording lambdas, so each test can step through a profile capture by hand. A test passes an
 * outgoing frame to HandleAIMOut. The engine either lets the frame pass, rewrites it in place into
 * a set-info request, or answers Waiting. When it waits, its timer and worker continuations sit in
 * pending until RunPending runs them, and the finished request then shows up in sentLater. The
 * engine shares the slot table, the Uses counters and LiveValues with the tests, which read them
 * back, along with BuildResends and HandleConnectionClosed, to check what each capture left
 * behind.
 */
#include "profile/ProfileEngine.h"

#include <chrono>
#include <fstream>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "FakePlayerReader.h"
#include "core/AutomationDate.h"
#include "profile/SetInfoRequest.h"
#include "support/FlapFrames.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::ClientEncoding;
using test::ProfileFrame;
using test::SetInfoFrame;
using test::TemporaryFolder;
using test::Tlv;

class ProfileEngineTest : public ::testing::Test {
protected:
    // Writes a one-line CRLF quote file and loads it before any test runs, so %rq expands to "the
    // quote". PlayerStatus starts as "Stopped", which is what %ws shows whenever the player is not
    // read.
    ProfileEngineTest() {
        std::ofstream(quoteFilePath, std::ios::binary) << "the quote\r\n";
        engine.Quotes().Load(quoteFilePath);
        values.Set(LiveValue::PlayerStatus, "Stopped");
    }

    // Runs a frame from the proxy's slot index, on the given connection, through the AIMOut handler and
    // returns what goes on to the server: at once, or once the capture's waits are over.
    Bytes Out(std::int16_t index, Bytes frame, std::uint64_t connection = 1) {
        // HandleAIMOut edits frame in place, so for any outcome but Waiting the argument already
        // holds what goes to the server: the rewritten request, or the frame as it came.
        if (engine.HandleAIMOut(index, connection, frame) != FrameOutcome::Waiting) {
            return frame;
        }
        // A waiting capture must send exactly one request once its continuations have run. None or
        // several fails the test, and the helper then returns empty bytes.
        RunPending();
        if (sentLater.size() != 1) {
            ADD_FAILURE() << sentLater.size() << " requests sent later";
            return {};
        }
        // Copied out before clear() so that the next call starts with an empty record.
        Bytes request = sentLater.front().request;
        sentLater.clear();
        return request;
    }

    // Runs the continuations that waits and reads left for the event loop, in order, as it would.
    void RunPending() {
        while (!pending.empty()) {
            // Each continuation is taken off the front before it runs, because running it may push
            // further continuations, and the loop then runs those in the order they were added.
            std::function<void()> next = std::move(pending.front());
            pending.erase(pending.begin());
            next();
        }
    }

    // Declared first because quoteFilePath below is initialised from it, and members are built in
    // declaration order.
    TemporaryFolder folder;
    Settings settings;
    Counters counters{CounterEntry{}};
    std::string quoteFilePath = folder.File("quotes.txt");
    LiveValues values;
    // Tests give window a nonzero value to make a player window present, and set length or
    // beforeTagRead to shape the fake's answers.
    FakePlayerReader player;
    std::vector<double> waits;                  // the seconds of each wait asked for
    std::vector<std::function<void()>> pending; // what the event loop would run next
    std::vector<ProfileResend> sentLater;       // what the engine sent after HandleAIMOut returned
    // Runs the work of offThread; by default at once on this thread, its continuation left pending.
    std::function<void(std::function<void()>, std::function<void()>)> offThread = [this](std::function<void()> work,
                                                                                         std::function<void()> then) {
        // By default the work runs at once on the test's thread, while the continuation still
        // waits for RunPending, as it would wait for the event loop.
        work();
        pending.push_back(std::move(then));
    };
    // Declared last so that every member it binds by reference already exists. Its offThread calls
    // the member lambda on each use rather than holding a copy, which lets a test replace
    // offThread after the engine is built.
    ProfileEngine engine{ProfileContext{
        .settings = settings,
        .counters = counters,
        .values = values,
        .player = player,
        .uptime = [] { return std::string("5 minutes"); },
        .later =
            [this](double seconds, std::function<void()> then) {
                // Each wait's length is recorded and its continuation queued instead of timed, so
                // the test decides when the wait ends by calling RunPending.
                waits.push_back(seconds);
                pending.push_back(std::move(then));
            },
        .offThread = [this](std::function<void()> work, std::function<void()> then) { offThread(work, then); },
        .sendLater =
            [this](std::int16_t index, std::uint64_t connection, Bytes& request) {
                sentLater.push_back({index, request, connection});
            },
        .now =
            [] {
                // A fixed clock: every call returns the same moment.
                return *ToAutomationDate({2024, 3, 10, 12, 0, 0});
            },
    }};
};

TEST_F(ProfileEngineTest, ProfileRequestIsRewrittenAndItsSlotTaken) {
    // Proxy index 3 on connection 30 takes position 1, the first one handed out, since position 0
    // stays empty.
    const Bytes out = Out(3, ProfileFrame("<HTML>Player %ws, quote %rq</HTML>"), 30);
    EXPECT_EQ(out, BuildSetInfo("Player Stopped, quote the quote"));
    // The expected size is 51 bytes plus the profile text; "Player Stopped, quote the quote" is 31
    // characters.
    EXPECT_EQ(out.size(), 51u + 31u); // no FLAP header until AIMToServer adds one
    const ProfileSlot& slot = engine.Table().Slot(1);
    EXPECT_EQ(slot.SockIndex, 3);
    EXPECT_EQ(slot.Connection, 30u);
    EXPECT_EQ(slot.Template, "<HTML>Player %ws, quote %rq</HTML>");
    // %ws sets both PlayerFlag and Resend and raises UsesPlayer. %rq leaves the quote it drew in
    // CurrentQuote.
    EXPECT_EQ(slot.PlayerFlag, 1);
    EXPECT_EQ(slot.Resend, 1);
    EXPECT_EQ(engine.Uses().UsesPlayer.load(), 1);
    EXPECT_EQ(values.Get(LiveValue::CurrentQuote), "the quote");
}

TEST_F(ProfileEngineTest, OtherFramesGoOnUnchangedAndTouchNoSlot) {
    Bytes otherSubtype = ProfileFrame("%ws");
    // Overwriting byte 9 gives the frame the case list calls another subtype.
    otherSubtype[9] = 5;
    const std::vector<std::pair<std::string, Bytes>> cases = {
        {"away message", SetInfoFrame(Tlv(4, "back soon") + Tlv(3, "enc"))},
        {"other subtype", otherSubtype},
        {"nine bytes", ProfileFrame("%ws").substr(0, 9)},
        {"short request", ProfileFrame("%ws").substr(0, 17)},
        {"no profile TLV", SetInfoFrame(Tlv(1, "enc") + Tlv(5, "caps"))},
        {"malformed TLVs", SetInfoFrame(Tlv(1, "enc") + HexToBytes("00 02 FF FF") + "x")},
        {"raw bytes", "ABC"},
        {"empty", ""},
    };
    // Each case must come out byte for byte as it went in and leave the table at its single, empty
    // position 0.
    for (const auto& [name, frame] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Out(3, frame), frame);
        EXPECT_EQ(engine.Table().Count(), 1);
        EXPECT_EQ(engine.Table().Slot(0), ProfileSlot{});
    }
    EXPECT_EQ(values.Get(LiveValue::CurrentQuote), ""); // no capture ran
}

TEST_F(ProfileEngineTest, RequestWithoutProfileLeavesTheSlotAsItWas) {
    // The first request fills slot 1 with a template and a tail. The second, which carries no
    // profile TLV, must leave every field of that slot as it was.
    Out(3, ProfileFrame("%amc", Tlv(5, "caps")));
    const ProfileSlot before = engine.Table().Slot(1);
    const Bytes noProfile = SetInfoFrame(Tlv(1, "enc") + Tlv(5, "new caps"));
    EXPECT_EQ(Out(3, noProfile), noProfile);
    EXPECT_EQ(engine.Table().Slot(1), before);
}

TEST_F(ProfileEngineTest, FamilyHighByteIsNotTested) {
    // Per the test's name, the extra arguments vary the frame's family field in its high byte. The
    // request is still rewritten and index 2 still takes slot 1.
    const Bytes out = Out(2, SetInfoFrame(Tlv(1, ClientEncoding) + Tlv(2, "hi"), 0x1234, 0x7F));
    EXPECT_EQ(out, BuildSetInfo("hi"));
    EXPECT_EQ(engine.Table().Slot(1).SockIndex, 2);
}

TEST_F(ProfileEngineTest, OtherTlvsFollowTheRewrittenProfileAndStayWithTheSlot) {
    const Bytes rest = Tlv(5, "capabilities") + Tlv(3, "enc") + Tlv(4, "away");
    const Bytes out = Out(4, ProfileFrame("%ws", rest), 44);
    EXPECT_EQ(out, BuildSetInfo("Stopped") + rest);
    // 51 bytes, plus 7 for "Stopped", plus the untouched TLVs that follow it. The slot keeps those
    // TLVs as its Tail.
    EXPECT_EQ(out.size(), 51u + 7u + rest.size());
    EXPECT_EQ(engine.Table().Slot(1).Tail, rest);

    // A later request without other TLVs keeps the earlier tail; re-sends never carry it.
    EXPECT_EQ(Out(4, ProfileFrame("%ws!"), 44), BuildSetInfo("Stopped!"));
    EXPECT_EQ(engine.Table().Slot(1).Tail, rest);
    // The resend is built from the template alone: "Stopped!" without the tail, addressed to index
    // 4 and connection 44.
    const std::vector<ProfileResend> resends = engine.BuildResends();
    ASSERT_EQ(resends.size(), 1u);
    EXPECT_EQ(resends[0], (ProfileResend{4, BuildSetInfo("Stopped!"), 44}));
}

TEST_F(ProfileEngineTest, ProfileOfAnotherEncodingIsFoundToo) {
    // TLV 1 names another charset, yet TLV 2 is still taken as the profile, and %amc becomes the
    // ImCount of 2.
    const Bytes frame = SetInfoFrame(Tlv(1, "text/x-aolrtf; charset=\"unicode-2-0\"") + Tlv(2, "Hi %amc"));
    values.ImCount = 2;
    EXPECT_EQ(Out(6, frame), BuildSetInfo("Hi 2"));
    EXPECT_EQ(engine.Uses().UsesImCount.load(), 1);
}

TEST_F(ProfileEngineTest, SecondRequestReusesTheSlotAndRescansIt) {
    // Indexes 3 and 5 take positions 1 and 2, so Count is 3. Index 3's next request rewrites
    // position 1 and rescans it, which clears its ImCountFlag, while position 2 keeps UsesImCount
    // at 1.
    Out(3, ProfileFrame("%amc"));
    Out(5, ProfileFrame("%amc"));
    Out(3, ProfileFrame("no count"));
    EXPECT_EQ(engine.Table().Count(), 3);
    EXPECT_EQ(engine.Table().Slot(1).Template, "no count");
    EXPECT_EQ(engine.Table().Slot(1).ImCountFlag, 0);
    EXPECT_EQ(engine.Uses().UsesImCount.load(), 1);
}

TEST_F(ProfileEngineTest, AClosedConnectionFreesItsSlotOnly) {
    Out(7, ProfileFrame("%ws"));
    engine.HandleConnectionClosed(8); // another connection's close never frees this slot
    EXPECT_EQ(engine.Table().Slot(1).SockIndex, 7);
    EXPECT_EQ(engine.Uses().UsesPlayer.load(), 1);
    // Closing index 7 clears its slot and brings UsesPlayer to 0, since no other slot shows the
    // player.
    engine.HandleConnectionClosed(7);
    EXPECT_EQ(engine.Table().Slot(1).SockIndex, 0);
    EXPECT_EQ(engine.Uses().UsesPlayer.load(), 0);
}

TEST_F(ProfileEngineTest, CaptureReadsThePlayerWhenAProfileShowsIt) {
    // With a player window present, the capture waits 0.3 seconds and then reads the player.
    // ReadID3 is off, so no tag file is read.
    player.window = 42;
    Out(3, ProfileFrame("%ws %wt %wl"));
    EXPECT_EQ(values.Get(LiveValue::PlayerStatus), "Playing");
    EXPECT_EQ(values.Get(LiveValue::SongTitle), "Some Song");
    EXPECT_EQ(values.Get(LiveValue::SongLength), "3:07");
    EXPECT_EQ(waits, (std::vector<double>{0.3}));
    EXPECT_TRUE(player.tagReads.empty());
    // The later resend uses the values the capture read, not the "Stopped" from setup.
    EXPECT_EQ(engine.BuildResends().at(0).request, BuildSetInfo("Playing Some Song 3:07"));
}

TEST_F(ProfileEngineTest, CaptureReadsTheTagsInsteadOfWaitingWhenAsked) {
    player.window = 42;
    // With ReadID3 on, the song file is read for tags, and the title and length in the request
    // come from that read instead of from the player.
    settings.ReadID3 = 1;
    const Bytes out = Out(3, ProfileFrame("%wt %wl"));
    EXPECT_EQ(player.tagReads, (std::vector<std::string>{"song.mp3"}));
    EXPECT_EQ(waits, (std::vector<double>{ProfileEngine::TagReadBound})); // the bound, not the player's moment
    EXPECT_EQ(out, BuildSetInfo("tag title 9:59"));
}

// A tag read that does not come back within its bound (a file on a hung mount) holds the one worker: the capture
// goes on with the player's own tags, the next captures take them at once instead of queueing reads behind the
// stuck one, and what the stuck read finds when it comes back is dropped.
TEST_F(ProfileEngineTest, ATagReadPastItsBoundIsNotWaitedForAndItsLateAnswerIsDropped) {
    player.window = 42;
    settings.ReadID3 = 1;
    // Reads are held here instead of run, so the one worker stays busy until comeBack finishes a
    // read.
    std::vector<std::pair<std::function<void()>, std::function<void()>>> held; // reads handed to the worker
    offThread = [&](std::function<void()> work, std::function<void()> then) {
        held.emplace_back(std::move(work), std::move(then));
    };
    // Finishes the oldest held read the way the worker and then the event loop would: its work,
    // then its continuation.
    const auto comeBack = [&] {
        ASSERT_FALSE(held.empty());
        auto [work, then] = std::move(held.front());
        held.erase(held.begin());
        work();
        then();
    };

    Bytes first = ProfileFrame("one %wt %wl");
    ASSERT_EQ(engine.HandleAIMOut(3, 30, first), FrameOutcome::Waiting);
    ASSERT_EQ(held.size(), 1u);
    // Only the bound is waited for. The 0.3-second player wait is not added.
    EXPECT_EQ(waits, (std::vector<double>{ProfileEngine::TagReadBound}));
    EXPECT_TRUE(sentLater.empty());
    RunPending(); // the bound passes with the read still out
    // With no tag answer before the bound, the request carries the player's own title and length.
    EXPECT_EQ(sentLater, (std::vector<ProfileResend>{{3, BuildSetInfo("one player's title 3:07"), 30}}));

    Bytes second = ProfileFrame("two %wt");
    // The read is still held, so the second capture takes the player's tags at once rather than
    // handing the worker another read.
    ASSERT_EQ(engine.HandleAIMOut(5, 50, second), FrameOutcome::Waiting);
    EXPECT_EQ(held.size(), 1u) << "no read queues behind the stuck one";
    RunPending();
    ASSERT_EQ(sentLater.size(), 2u);
    EXPECT_EQ(sentLater[1], (ProfileResend{5, BuildSetInfo("two player's title"), 50}));

    // The stuck read comes back: its tags change nothing, and nothing more is sent.
    comeBack();
    // The file read shows up in tagReads only now that its work has run. Id3Title and SongLength
    // keep the player's values, so the late answer changes nothing.
    EXPECT_EQ(player.tagReads, (std::vector<std::string>{"song.mp3"}));
    EXPECT_EQ(values.Get(LiveValue::Id3Title), "player's title");
    EXPECT_EQ(values.Get(LiveValue::SongLength), "3:07");
    RunPending();
    EXPECT_EQ(sentLater.size(), 2u);
    EXPECT_EQ(engine.BuildResends().at(0).request, BuildSetInfo("one player's title 3:07"));

    // With the worker free again, the next capture reads the file and waits for it as before.
    Bytes third = ProfileFrame("three %wt %wl");
    // The worker is free again, so this capture hands over a fresh read and waits for it.
    ASSERT_EQ(engine.HandleAIMOut(6, 60, third), FrameOutcome::Waiting);
    ASSERT_EQ(held.size(), 1u);
    comeBack();
    RunPending();
    ASSERT_EQ(sentLater.size(), 3u);
    // This request carries the tag file's title and length.
    EXPECT_EQ(sentLater[2], (ProfileResend{6, BuildSetInfo("three tag title 9:59"), 60}));
}

TEST_F(ProfileEngineTest, PlayerIsLeftAloneWithoutWindowOrWithoutPlayerToken) {
    // The window is still 0, so %ws shows the "Stopped" from setup and no wait is asked for.
    Out(3, ProfileFrame("%ws")); // no player window
    EXPECT_EQ(values.Get(LiveValue::PlayerStatus), "Stopped");
    player.window = 42;
    // Closing index 3 drops its %ws slot, so when index 4 captures %sos no slot left shows the
    // player.
    engine.HandleConnectionClosed(3);
    Out(4, ProfileFrame("%sos")); // no profile shows the player
    EXPECT_EQ(values.Get(LiveValue::PlayerStatus), "Stopped");
    EXPECT_EQ(values.Get(LiveValue::SongTitle), "");
    // Neither request waited, because neither needed the player.
    EXPECT_TRUE(waits.empty());
}

TEST_F(ProfileEngineTest, ACaptureWithoutThePlayerIsRewrittenAtOnceAndAFrameWithoutAProfileGoesOnAsItCame) {
    Bytes frame = ProfileFrame("up %sos");
    EXPECT_EQ(engine.HandleAIMOut(3, 30, frame), FrameOutcome::Rewritten);
    EXPECT_EQ(frame.substr(0, 4), Bytes("\x00\x02\x00\x04", 4)); // a SNAC body: family 2, subtype 4, no FLAP header
    Bytes notAProfile = "*\x02\x00\x01\x00\x01x";
    // A frame the engine does not take as a profile request comes back AsItCame, unchanged byte
    // for byte, and nothing is sent later.
    EXPECT_EQ(engine.HandleAIMOut(3, 30, notAProfile), FrameOutcome::AsItCame);
    EXPECT_EQ(notAProfile, "*\x02\x00\x01\x00\x01x");
    EXPECT_TRUE(sentLater.empty());
}

TEST_F(ProfileEngineTest, ACaptureThatWaitsForThePlayerSendsItsRequestOnceTheWaitIsOver) {
    player.window = 42;
    Bytes frame = ProfileFrame("%ws %wl", Tlv(5, "caps"));
    const Bytes asItCame = frame;
    // While the capture waits, the frame is left as it came; the rewritten request leaves through
    // sendLater instead.
    EXPECT_EQ(engine.HandleAIMOut(3, 30, frame), FrameOutcome::Waiting);
    EXPECT_EQ(frame, asItCame);
    EXPECT_EQ(waits, (std::vector<double>{0.3}));
    EXPECT_TRUE(sentLater.empty());
    EXPECT_EQ(values.Get(LiveValue::SongLength), ""); // asked for only once the wait is over
    player.length = "4:01";                           // the player's answer a moment after a song change
    RunPending();
    // The length in the request is the one set during the wait, and the caps TLV still follows the
    // profile.
    EXPECT_EQ(sentLater, (std::vector<ProfileResend>{{3, BuildSetInfo("Playing 4:01") + Tlv(5, "caps"), 30}}));
    // A second RunPending sends nothing more: each capture sends once.
    RunPending();
    EXPECT_EQ(sentLater.size(), 1u);
}

TEST_F(ProfileEngineTest, CapturesOnTwoSlotsWaitSideBySideWhileOtherFramesGoOn) {
    player.window = 42;
    Bytes first = ProfileFrame("one %ws");
    Bytes second = ProfileFrame("two %wl");
    EXPECT_EQ(engine.HandleAIMOut(3, 30, first), FrameOutcome::Waiting);
    // Each capture queues its own 0.3-second wait, and neither blocks the unrelated frame that
    // follows.
    EXPECT_EQ(engine.HandleAIMOut(5, 50, second), FrameOutcome::Waiting);
    Bytes other = "*\x02\x00\x01\x00\x01x";
    EXPECT_EQ(engine.HandleAIMOut(6, 60, other), FrameOutcome::AsItCame);
    EXPECT_EQ(other, "*\x02\x00\x01\x00\x01x");
    EXPECT_EQ(waits, (std::vector<double>{0.3, 0.3}));
    EXPECT_TRUE(sentLater.empty());
    // Both requests go out, each to its own index and connection.
    RunPending();
    const std::vector<ProfileResend> expected = {{3, BuildSetInfo("one Playing"), 30},
                                                 {5, BuildSetInfo("two 3:07"), 50}};
    EXPECT_EQ(sentLater, expected);
}

TEST_F(ProfileEngineTest, ACaptureWhoseConnectionEndsDuringTheWaitSendsNothing) {
    const struct {
        const char* name;
        std::function<void()> meanwhile;
    } cases[] = {
        {"the connection closed", [this] { engine.HandleConnectionClosed(9); }},
        {"the slot number's next connection captured too",
         [this] {
             engine.HandleConnectionClosed(9);
             // Connection 91 comes back on the same index. Its %amc capture needs no player, so it
             // is rewritten at once and never queued.
             Out(9, ProfileFrame("next %amc"), 91);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        player.window = 42;
        Bytes frame = ProfileFrame("%ws %wl");
        ASSERT_EQ(engine.HandleAIMOut(9, 90, frame), FrameOutcome::Waiting);
        // Runs after the capture starts and before its wait ends.
        c.meanwhile();
        RunPending();
        EXPECT_TRUE(sentLater.empty());
        // Closes index 9 again so that the next case starts with its slot free.
        engine.HandleConnectionClosed(9);
    }
}

TEST_F(ProfileEngineTest, EventsDuringTheWaitDoNotDisturbTheCapture) {
    player.window = 42;
    // Indexes 1, 2 and 9 take positions 1 to 3, so index 8's capture takes position 4.
    Out(1, ProfileFrame("%ws"));
    Out(2, ProfileFrame("%ws"));
    Out(9, ProfileFrame("%ws"));
    Bytes frame = ProfileFrame("%ws %wl", Tlv(5, "caps"));
    ASSERT_EQ(engine.HandleAIMOut(8, 80, frame), FrameOutcome::Waiting);
    engine.HandleConnectionClosed(9);
    player.window = 0; // the player quits: the next captures read nothing of it
    // Indexes 10 to 59 are 50 new connections. The first takes the freed position 3, and the other
    // 49 grow the table over positions 5 to 53, so Count becomes 54.
    for (std::int16_t index = 10; index < 60; ++index) {
        Out(index, ProfileFrame("%amc")); // grows the table while the capture waits
    }
    RunPending();
    // The waiting capture still sends the player's values with its own tail to index 8 on
    // connection 80, even though the window went to 0 during the wait.
    EXPECT_EQ(sentLater, (std::vector<ProfileResend>{{8, BuildSetInfo("Playing 3:07") + Tlv(5, "caps"), 80}}));
    // The close during the wait freed position 3, which the first new connection took; the table grew
    // under the waiting capture, which kept position 4.
    EXPECT_EQ(engine.Table().Count(), 54);
    EXPECT_EQ(engine.Table().Slot(3).SockIndex, 10);
    EXPECT_EQ(engine.Table().Slot(4).SockIndex, 8);
    EXPECT_EQ(engine.Table().Slot(4).Connection, 80u);
}

TEST_F(ProfileEngineTest, TagsAreReadOnAnotherThreadWhileOtherFramesGoOn) {
    player.window = 42;
    settings.ReadID3 = 1;
    // started reports the reading thread's id, and released holds that thread inside the tag read
    // until the test lets go.
    std::promise<std::thread::id> started;
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    player.beforeTagRead = [&] {
        started.set_value(std::this_thread::get_id());
        released.wait();
    };
    std::thread reader;
    std::function<void()> afterRead;
    // The work runs on a real thread. The continuation is kept for the test to run by hand, as the
    // event loop would.
    offThread = [&](std::function<void()> work, std::function<void()> then) {
        reader = std::thread(std::move(work));
        afterRead = std::move(then);
    };

    Bytes frame = ProfileFrame("%wt %wl");
    EXPECT_EQ(engine.HandleAIMOut(3, 30, frame), FrameOutcome::Waiting);
    std::future<std::thread::id> readOn = started.get_future();
    // The wait is bounded at ten seconds, so a read that never starts fails the test instead of
    // hanging it.
    const bool reading = readOn.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
    // While the read is blocked, another connection's frame goes on at once and nothing of the capture is sent.
    Bytes other = "*\x02\x00\x01\x00\x01x";
    EXPECT_EQ(engine.HandleAIMOut(4, 40, other), FrameOutcome::AsItCame);
    EXPECT_TRUE(sentLater.empty());
    // The reader is released and joined before ASSERT_TRUE(reading) can return early, so a
    // joinable std::thread is never destroyed, which would end the process.
    release.set_value();
    reader.join();
    ASSERT_TRUE(reading);
    // The read ran on a thread other than the test's own.
    EXPECT_NE(readOn.get(), std::this_thread::get_id());
    EXPECT_TRUE(sentLater.empty()); // the capture goes on on this thread, from the event loop
    afterRead();
    EXPECT_EQ(sentLater, (std::vector<ProfileResend>{{3, BuildSetInfo("tag title 9:59"), 30}}));
}

TEST_F(ProfileEngineTest, RefreshResendsEverySlotThatShowsChangingValues) {
    // Before any capture, there is nothing to resend.
    EXPECT_TRUE(engine.BuildResends().empty());
    Out(3, ProfileFrame("A %ws"), 31);
    Out(5, ProfileFrame("memory %sfm"), 51);
    Out(6, ProfileFrame("B %ws", Tlv(5, "caps")), 61);
    values.Set(LiveValue::PlayerStatus, "Paused");
    values.Set(LiveValue::FreeMemory, "1 MB");
    // Only slots marked Resend come back: the two %ws slots, each with the new status and without
    // index 6's tail. The %sfm slot sets MemoryFlag but not Resend.
    const std::vector<ProfileResend> expected = {{3, BuildSetInfo("A Paused"), 31}, {6, BuildSetInfo("B Paused"), 61}};
    EXPECT_EQ(engine.BuildResends(), expected);
    engine.HandleConnectionClosed(3);
    // Once index 3 closes, only index 6's resend is left.
    EXPECT_EQ(engine.BuildResends(), (std::vector<ProfileResend>{expected[1]}));
}

TEST_F(ProfileEngineTest, NoRefreshResendsAProfileWhoseCapturedRequestStillWaitsForThePlayer) {
    player.window = 42;
    Bytes frame = ProfileFrame("A %ws");
    ASSERT_EQ(engine.HandleAIMOut(3, 30, frame), FrameOutcome::Waiting);
    // While a capture waits for the player, BuildResends leaves its slot out.
    EXPECT_TRUE(engine.BuildResends().empty());
    RunPending();
    EXPECT_EQ(sentLater, (std::vector<ProfileResend>{{3, BuildSetInfo("A Playing"), 30}}));
    // Once the request is sent, the slot takes part in resends like any other.
    EXPECT_EQ(engine.BuildResends(), (std::vector<ProfileResend>{{3, BuildSetInfo("A Playing"), 30}}));
}

TEST_F(ProfileEngineTest, AResendCarriesTheConnectionThatCapturedTheProfile) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::uint64_t>> captures; // profile text and connection, in order
        std::uint64_t connection;                                    // what the slot and its re-send carry
        std::string sent;
    } cases[] = {
        {"one capture", {{"one %ws", 71}}, 71, "one Stopped"},
        {"a second capture on the same connection", {{"one %ws", 71}, {"two %ws", 71}}, 71, "two Stopped"},
        // When the proxy's slot number comes back with another connection, the latest capture owns the slot.
        {"a capture from the slot's next connection", {{"one %ws", 71}, {"two %ws", 72}}, 72, "two Stopped"},
    };
    // The cases share one fixture, so each case ends by closing index 5, which leaves slot 1 empty
    // for the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [text, connection] : c.captures) {
            Out(5, ProfileFrame(text), connection);
        }
        // Position 0 plus the one slot for index 5, whichever connection captured last.
        EXPECT_EQ(engine.Table().Count(), 2);
        EXPECT_EQ(engine.Table().Slot(1).Connection, c.connection);
        EXPECT_EQ(engine.BuildResends(), (std::vector<ProfileResend>{{5, BuildSetInfo(c.sent), c.connection}}));
        engine.HandleConnectionClosed(5);
        EXPECT_EQ(engine.Table().Slot(1), ProfileSlot{});
    }
}

TEST_F(ProfileEngineTest, ConnectionZeroIsNotAConnection) {
    const Bytes frame = ProfileFrame("%ws");
    // Index 0 gets no slot: the frame passes unchanged and the table stays at one position.
    EXPECT_EQ(Out(0, frame), frame);
    EXPECT_EQ(engine.Table().Count(), 1);
}

TEST_F(ProfileEngineTest, RandomQuoteDrawsFromTheListLastLoadedWithoutReadingTheFile) {
    EXPECT_EQ(engine.RandomQuote(), "the quote");
    std::ofstream(quoteFilePath, std::ios::binary | std::ios::trunc) << "changed\r\n";
    // The file was rewritten, but only Load reads it, so the draw still comes from the cached
    // list.
    EXPECT_EQ(engine.RandomQuote(), "the quote");
    const std::string other = folder.File("other.txt");
    // The leading empty line is skipped, which leaves "another" as the only quote.
    std::ofstream(other, std::ios::binary) << "\r\nanother\r\n";
    engine.Quotes().Load(other);
    EXPECT_EQ(engine.RandomQuote(), "another");
    // A missing file loads an empty list, and drawing from it gives the empty string.
    engine.Quotes().Load(folder.File("missing.txt"));
    EXPECT_EQ(engine.RandomQuote(), "");
}

// Whichever encoding the quote file uses, its non-ASCII characters go out as numeric character
// references, while the same bytes written in the template itself pass through unchanged.
TEST_F(ProfileEngineTest, AQuoteOutsideAsciiGoesOutAsCharacterReferencesFromEitherKindOfFile) {
    const struct {
        const char* label;
        std::string file;
    } cases[] = {
        {"UTF-8", "Beyonc\xC3\xA9 \xE2\x82\xAC\r\n"},
        {"Windows-1252", "Beyonc\xE9 \x80\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        std::ofstream(quoteFilePath, std::ios::binary | std::ios::trunc) << c.file;
        engine.Quotes().Load(quoteFilePath);
        EXPECT_EQ(Out(3, ProfileFrame("<HTML>%rq \xC3\xA9</HTML>"), 30), BuildSetInfo("Beyonc&#233; &#8364; \xC3\xA9"));
    }
}

} // namespace
} // namespace kestrelite
