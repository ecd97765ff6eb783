#include "profile/ProfileEngine.h"

#include <fstream>
#include <string>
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
    ProfileEngineTest() {
        std::ofstream(quoteFilePath, std::ios::binary) << "the quote\r\n";
        values.Set(LiveValue::PlayerStatus, "Stopped");
    }

    // Runs a frame from the proxy's slot index, on the given connection, through the AIMOut handler and
    // returns what goes on to the server.
    Bytes Out(std::int16_t index, Bytes frame, std::uint64_t connection = 1) {
        engine.HandleAIMOut(index, connection, frame);
        return frame;
    }

    TemporaryFolder folder;
    Settings settings;
    Counters counters{CounterEntry{}};
    std::string quoteFilePath = folder.File("quotes.txt");
    LiveValues values;
    FakePlayerReader player{values};
    std::vector<double> pauses;
    std::function<void()> duringPause;
    ProfileEngine engine{ProfileContext{
        .settings = settings,
        .counters = counters,
        .quoteFilePath = quoteFilePath,
        .values = values,
        .player = player,
        .uptime = [] { return std::string("5 minutes"); },
        .pause =
            [this](double seconds) {
                pauses.push_back(seconds);
                if (duringPause) {
                    duringPause();
                }
            },
        .now =
            [] {
                return *ToAutomationDate({2024, 3, 10, 12, 0, 0});
            },
    }};
};

TEST_F(ProfileEngineTest, ProfileRequestIsRewrittenAndItsSlotTaken) {
    const Bytes out = Out(3, ProfileFrame("<HTML>Player %ws, quote %rq</HTML>"), 30);
    EXPECT_EQ(out, BuildSetInfo("Player Stopped, quote the quote"));
    EXPECT_EQ(out.size(), 51u + 31u); // no FLAP header until AIMToServer adds one
    const ProfileSlot& slot = engine.Table().Slot(1);
    EXPECT_EQ(slot.SockIndex, 3);
    EXPECT_EQ(slot.Connection, 30u);
    EXPECT_EQ(slot.Template, "<HTML>Player %ws, quote %rq</HTML>");
    EXPECT_EQ(slot.PlayerFlag, 1);
    EXPECT_EQ(slot.Resend, 1);
    EXPECT_EQ(engine.Uses().UsesPlayer.load(), 1);
    EXPECT_EQ(values.Get(LiveValue::CurrentQuote), "the quote");
}

TEST_F(ProfileEngineTest, OtherFramesGoOnUnchangedAndTouchNoSlot) {
    Bytes otherSubtype = ProfileFrame("%ws");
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
    for (const auto& [name, frame] : cases) {
        SCOPED_TRACE(name);
        EXPECT_EQ(Out(3, frame), frame);
        EXPECT_EQ(engine.Table().Count(), 1);
        EXPECT_EQ(engine.Table().Slot(0), ProfileSlot{});
    }
    EXPECT_EQ(values.Get(LiveValue::CurrentQuote), ""); // no capture ran
}

TEST_F(ProfileEngineTest, RequestWithoutProfileLeavesTheSlotAsItWas) {
    Out(3, ProfileFrame("%amc", Tlv(5, "caps")));
    const ProfileSlot before = engine.Table().Slot(1);
    const Bytes noProfile = SetInfoFrame(Tlv(1, "enc") + Tlv(5, "new caps"));
    EXPECT_EQ(Out(3, noProfile), noProfile);
    EXPECT_EQ(engine.Table().Slot(1), before);
}

TEST_F(ProfileEngineTest, FamilyHighByteIsNotTested) {
    const Bytes out = Out(2, SetInfoFrame(Tlv(1, ClientEncoding) + Tlv(2, "hi"), 0x1234, 0x7F));
    EXPECT_EQ(out, BuildSetInfo("hi"));
    EXPECT_EQ(engine.Table().Slot(1).SockIndex, 2);
}

TEST_F(ProfileEngineTest, OtherTlvsFollowTheRewrittenProfileAndStayWithTheSlot) {
    const Bytes rest = Tlv(5, "capabilities") + Tlv(3, "enc") + Tlv(4, "away");
    const Bytes out = Out(4, ProfileFrame("%ws", rest), 44);
    EXPECT_EQ(out, BuildSetInfo("Stopped") + rest);
    EXPECT_EQ(out.size(), 51u + 7u + rest.size());
    EXPECT_EQ(engine.Table().Slot(1).Tail, rest);

    // A later request without other TLVs keeps the earlier tail; re-sends never carry it.
    EXPECT_EQ(Out(4, ProfileFrame("%ws!"), 44), BuildSetInfo("Stopped!"));
    EXPECT_EQ(engine.Table().Slot(1).Tail, rest);
    const std::vector<ProfileResend> resends = engine.BuildResends();
    ASSERT_EQ(resends.size(), 1u);
    EXPECT_EQ(resends[0], (ProfileResend{4, BuildSetInfo("Stopped!"), 44}));
}

TEST_F(ProfileEngineTest, ProfileOfAnotherEncodingIsFoundToo) {
    const Bytes frame = SetInfoFrame(Tlv(1, "text/x-aolrtf; charset=\"unicode-2-0\"") + Tlv(2, "Hi %amc"));
    values.ImCount = 2;
    EXPECT_EQ(Out(6, frame), BuildSetInfo("Hi 2"));
    EXPECT_EQ(engine.Uses().UsesImCount.load(), 1);
}

TEST_F(ProfileEngineTest, SecondRequestReusesTheSlotAndRescansIt) {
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
    engine.HandleConnectionClosed(7);
    EXPECT_EQ(engine.Table().Slot(1).SockIndex, 0);
    EXPECT_EQ(engine.Uses().UsesPlayer.load(), 0);
}

TEST_F(ProfileEngineTest, CaptureReadsThePlayerWhenAProfileShowsIt) {
    player.window = 42;
    Out(3, ProfileFrame("%ws %wt %wl"));
    EXPECT_EQ(values.Get(LiveValue::PlayerStatus), "Playing");
    EXPECT_EQ(values.Get(LiveValue::SongTitle), "Some Song");
    EXPECT_EQ(values.Get(LiveValue::SongLength), "3:07");
    EXPECT_EQ(pauses, (std::vector<double>{0.3}));
    EXPECT_TRUE(player.tagReads.empty());
    EXPECT_EQ(engine.BuildResends().at(0).request, BuildSetInfo("Playing Some Song 3:07"));
}

TEST_F(ProfileEngineTest, CaptureReadsTheTagsInsteadOfPausingWhenAsked) {
    player.window = 42;
    settings.ReadID3 = 1;
    const Bytes out = Out(3, ProfileFrame("%wt %wl"));
    EXPECT_EQ(player.tagReads, (std::vector<std::string>{"song.mp3"}));
    EXPECT_TRUE(pauses.empty());
    EXPECT_EQ(out, BuildSetInfo("tag title 9:59"));
}

TEST_F(ProfileEngineTest, PlayerIsLeftAloneWithoutWindowOrWithoutPlayerToken) {
    Out(3, ProfileFrame("%ws")); // no player window
    EXPECT_EQ(values.Get(LiveValue::PlayerStatus), "Stopped");
    player.window = 42;
    engine.HandleConnectionClosed(3);
    Out(4, ProfileFrame("%sos")); // no profile shows the player
    EXPECT_EQ(values.Get(LiveValue::PlayerStatus), "Stopped");
    EXPECT_EQ(values.Get(LiveValue::SongTitle), "");
    EXPECT_TRUE(pauses.empty());
}

TEST_F(ProfileEngineTest, EventsDuringThePauseDoNotDisturbTheCapture) {
    player.window = 42;
    Out(1, ProfileFrame("%ws"));
    Out(2, ProfileFrame("%ws"));
    duringPause = [this] {
        duringPause = nullptr;
        engine.HandleConnectionClosed(9);
        for (std::int16_t index = 10; index < 60; ++index) {
            Out(index, ProfileFrame("%amc")); // grows the table while the capture waits
        }
    };
    const Bytes out = Out(9, ProfileFrame("%ws %wl", Tlv(5, "caps")));
    EXPECT_EQ(out, BuildSetInfo("Playing 3:07") + Tlv(5, "caps"));
    // The close during the pause freed position 3, which the first new connection took; the table grew
    // under the waiting capture, and no slot is left for connection 9.
    EXPECT_EQ(engine.Table().Count(), 53);
    EXPECT_EQ(engine.Table().Slot(3).SockIndex, 10);
    for (std::int16_t position = 0; position < engine.Table().Count(); ++position) {
        EXPECT_NE(engine.Table().Slot(position).SockIndex, 9);
    }
}

TEST_F(ProfileEngineTest, RefreshResendsEverySlotThatShowsChangingValues) {
    EXPECT_TRUE(engine.BuildResends().empty());
    Out(3, ProfileFrame("A %ws"), 31);
    Out(5, ProfileFrame("memory %sfm"), 51);
    Out(6, ProfileFrame("B %ws", Tlv(5, "caps")), 61);
    values.Set(LiveValue::PlayerStatus, "Paused");
    values.Set(LiveValue::FreeMemory, "1 MB");
    const std::vector<ProfileResend> expected = {{3, BuildSetInfo("A Paused"), 31}, {6, BuildSetInfo("B Paused"), 61}};
    EXPECT_EQ(engine.BuildResends(), expected);
    engine.HandleConnectionClosed(3);
    EXPECT_EQ(engine.BuildResends(), (std::vector<ProfileResend>{expected[1]}));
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
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (const auto& [text, connection] : c.captures) {
            Out(5, ProfileFrame(text), connection);
        }
        EXPECT_EQ(engine.Table().Count(), 2);
        EXPECT_EQ(engine.Table().Slot(1).Connection, c.connection);
        EXPECT_EQ(engine.BuildResends(), (std::vector<ProfileResend>{{5, BuildSetInfo(c.sent), c.connection}}));
        engine.HandleConnectionClosed(5);
        EXPECT_EQ(engine.Table().Slot(1), ProfileSlot{});
    }
}

TEST_F(ProfileEngineTest, ConnectionZeroIsNotAConnection) {
    const Bytes frame = ProfileFrame("%ws");
    EXPECT_EQ(Out(0, frame), frame);
    EXPECT_EQ(engine.Table().Count(), 1);
}

TEST_F(ProfileEngineTest, RandomQuoteReadsTheFileNamedAtTheCall) {
    EXPECT_EQ(engine.RandomQuote(), "the quote");
    const std::string other = folder.File("other.txt");
    std::ofstream(other, std::ios::binary) << "\r\nanother\r\n";
    quoteFilePath = other;
    EXPECT_EQ(engine.RandomQuote(), "another");
}

} // namespace
} // namespace kestrelite
