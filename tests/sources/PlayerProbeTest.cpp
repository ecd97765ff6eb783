/*
 * Checks how the player probe finds the player's main window on a desktop of the test's own, asks
 * it for its play state and track length through user messages, and turns the answers and its
 * caption into status, length and title texts. The fixture registers one player window whose
 * answerer logs each message as message/wparam/lparam and returns the value the test has set. Each
 * test changes playState_ or length_ and then reads the text back.
 */
#include "sources/PlayerProbe.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

// A player window whose answers the test sets, in a desktop of its own.
class PlayerProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        player_ = desktop_.AddWindow(PlayerWindowClass, "3. Artist - Song - Winamp");
        // Each message is logged before it is answered, so the last entry of asked_ shows which
        // request the probe sent; any request other than the two known ones is answered with 0.
        desktop_.SetAnswerer(player_, [this](WindowMessage m, std::uint64_t wp, std::int64_t lp) -> std::int64_t {
            asked_.push_back(std::to_string(m) + "/" + std::to_string(wp) + "/" + std::to_string(lp));
            if (m == WM_USER && wp == 0 && lp == PlayerAskPlayState) {
                return playState_;
            }
            if (m == WM_USER && wp == 1 && lp == PlayerAskTrackLength) {
                return length_;
            }
            return 0;
        });
    }

    Desktop desktop_;
    WindowHandle player_ = 0;
    std::vector<std::string> asked_;
    std::int64_t playState_ = 0;
    // Starts at -1, which the length test shows gives an empty length text, so a test that never
    // sets it sees no length.
    std::int64_t length_ = -1;
};

TEST_F(PlayerProbeTest, FindsThePlayerByClassWhateverItsCaption) {
    EXPECT_EQ(FindPlayer(desktop_), player_);
    desktop_.SetWindowText(player_, "");
    EXPECT_EQ(FindPlayer(desktop_), player_);
    desktop_.CloseWindow(player_);
    // Once the only window of the class is closed, the lookup gives handle 0.
    EXPECT_EQ(FindPlayer(desktop_), 0u);
    // A child of that class is not the player's main window.
    const WindowHandle host = desktop_.AddWindow("Host", "");
    desktop_.AddWindow(PlayerWindowClass, "", host);
    EXPECT_EQ(FindPlayer(desktop_), 0u);
}

TEST_F(PlayerProbeTest, PlayStateAnswersGiveTheStatusText) {
    struct Case {
        std::int64_t answer;
        std::string status;
    };
    const std::vector<Case> cases = {{1, "Playing"}, {3, "Paused"},  {0, "Stopped"},
                                     {2, "Stopped"}, {5, "Stopped"}, {-1, "Stopped"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        playState_ = c.answer;
        EXPECT_EQ(GetPlayerStatus(desktop_, player_), c.status);
    }
    // Each status read sends message 1024 (WM_USER) with wparam 0 and lparam 104; a handle with no
    // window behind it reads as stopped.
    EXPECT_EQ(asked_.back(), "1024/0/104");
    EXPECT_EQ(GetPlayerStatus(desktop_, 0x7ffffff0), "Stopped");
}

TEST_F(PlayerProbeTest, TrackLengthAnswersGiveTheLengthText) {
    struct Case {
        std::int64_t answer;
        std::string length;
    };
    // Negative answers give no text; others are minutes and two-digit seconds, so 187 is 3:07, and
    // 40000 gives 666:40 rather than a value cut to 16 bits.
    const std::vector<Case> cases = {
        {-1, ""},      {-5, ""},          {0, "0:00"},
        {187, "3:07"}, {32767, "546:07"}, {40000, "666:40"}, // above 16 bits: the real length
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        length_ = c.answer;
        EXPECT_EQ(GetSongLength(desktop_, player_), c.length);
    }
    EXPECT_EQ(asked_.back(), "1024/1/105");
}

TEST_F(PlayerProbeTest, TitleIsTheCleanedCaptionCutTo254Characters) {
    EXPECT_EQ(GetPlayerTitle(desktop_, player_), "Artist - Song");
    // 300 characters push the caption past the 254-character cut.
    const std::string longSong(300, 's');
    desktop_.SetWindowText(player_, "1. Artist - " + longSong + " - Winamp");
    // The cut falls inside the song, which then stands after the last dash and goes as the player's name would.
    EXPECT_EQ(GetPlayerTitle(desktop_, player_), "Artist");
    // Here the cut falls inside the run of s characters, so the title is their first 254 and the
    // trailing ". x" is lost; an unknown handle gives an empty title.
    desktop_.SetWindowText(player_, longSong + ". x");
    EXPECT_EQ(GetPlayerTitle(desktop_, player_), longSong.substr(0, 254));
    EXPECT_EQ(GetPlayerTitle(desktop_, 0x7ffffff0), "");
}

} // namespace
} // namespace kestrelite
