#include "sources/PlayerProbe.h"

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/paths/XdgPaths.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

// A player window whose answers the test sets, in a desktop of its own, with the player's folder inside a
// fresh temporary home.
class PlayerProbeTest : public ::testing::Test {
protected:
    void SetUp() override {
        player_ = desktop_.AddWindow(PlayerWindowClass, "3. Artist - Song - Winamp");
        desktop_.SetAnswerer(player_, [this](WindowMessage m, std::uint64_t wp, std::int64_t lp) -> std::int64_t {
            asked_.push_back(std::to_string(m) + "/" + std::to_string(wp) + "/" + std::to_string(lp));
            if (m == WM_USER && wp == 0 && lp == PlayerAskPlaylistPosition) {
                // As the player does: the file is written before the answer.
                if (playlistOnAsk_) {
                    WritePlaylist(*playlistOnAsk_);
                }
                return position_;
            }
            if (m == WM_USER && wp == 0 && lp == PlayerAskPlayState) {
                return playState_;
            }
            if (m == WM_USER && wp == 1 && lp == PlayerAskTrackLength) {
                return length_;
            }
            return 0;
        });
    }

    void WritePlaylist(const std::string& bytes) {
        std::filesystem::create_directories(PlayerFolder());
        std::ofstream(PlayerFolder() / "winamp.m3u", std::ios::binary | std::ios::trunc) << bytes;
    }

    test::TemporaryHome home_;
    Desktop desktop_;
    WindowHandle player_ = 0;
    std::vector<std::string> asked_;
    std::optional<std::string> playlistOnAsk_;
    std::int64_t position_ = 0;
    std::int64_t playState_ = 0;
    std::int64_t length_ = -1;
};

TEST_F(PlayerProbeTest, FindsThePlayerByClassWhateverItsCaption) {
    EXPECT_EQ(FindPlayer(desktop_), player_);
    desktop_.SetWindowText(player_, "");
    EXPECT_EQ(FindPlayer(desktop_), player_);
    desktop_.CloseWindow(player_);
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
    EXPECT_EQ(asked_.back(), "1024/0/104");
    EXPECT_EQ(GetPlayerStatus(desktop_, 0x7ffffff0), "Stopped");
}

TEST_F(PlayerProbeTest, TrackLengthAnswersGiveTheLengthText) {
    struct Case {
        std::int64_t answer;
        std::string length;
    };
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
    const std::string longSong(300, 's');
    desktop_.SetWindowText(player_, "1. Artist - " + longSong + " - Winamp");
    // The cut falls inside the song, which then stands after the last dash and goes as the player's name would.
    EXPECT_EQ(GetPlayerTitle(desktop_, player_), "Artist");
    desktop_.SetWindowText(player_, longSong + ". x");
    EXPECT_EQ(GetPlayerTitle(desktop_, player_), longSong.substr(0, 254));
    EXPECT_EQ(GetPlayerTitle(desktop_, 0x7ffffff0), "");
}

TEST_F(PlayerProbeTest, PlayerFolderIsThePlayerLayersFolder) {
    EXPECT_EQ(GetPlayerFolder(), PlayerFolder().string());
    EXPECT_EQ(PlayerFolder().string().rfind(home_.Root().string(), 0), 0u);
}

TEST_F(PlayerProbeTest, PlayingFileIsTheEntryAtTheAnsweredPosition) {
    const std::string alternating = "#EXTM3U\r\n"
                                    "#EXTINF:187,A - One\r\n"
                                    "/music/one.mp3\r\n"
                                    "#EXTINF:200,B - Two\r\n"
                                    "/music/two.mp3\r\n"
                                    "#EXTINF:213,C - Three\r\n"
                                    "/music/three song.mp3\r\n";
    struct Case {
        std::string name;
        std::optional<std::string> playlist; // nullopt: the player writes no file
        std::int64_t position;
        std::string file;
    };
    const std::vector<Case> cases = {
        {"third path", alternating, 2, "/music/three song.mp3"},
        {"first path", alternating, 0, "/music/one.mp3"},
        {"position -1", alternating, -1, ""},
        {"the empty entry after the final line end", alternating, 3, ""},
        {"past the last entry", alternating, 9, ""},
        {"empty file", std::string(), 0, ""},
        {"no file", std::nullopt, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove(PlayerFolder() / "winamp.m3u");
        playlistOnAsk_ = c.playlist;
        position_ = c.position;
        EXPECT_EQ(GetPlayingFile(desktop_), c.file);
        EXPECT_EQ(asked_.back(), "1024/0/120");
    }
}

TEST_F(PlayerProbeTest, PlayingFileReadsWhatThePlayerWroteOnBeingAsked) {
    WritePlaylist("/music/stale.mp3\r\n");
    playlistOnAsk_ = "/music/fresh.mp3\r\n";
    EXPECT_EQ(GetPlayingFile(desktop_), "/music/fresh.mp3");
}

TEST_F(PlayerProbeTest, OversizedPlaylistIsNotRead) {
    // hostile: a file far larger than any playlist, whose first entry would otherwise be found.
    std::string huge = "/music/one.mp3\r\n";
    huge.resize(16 * 1024 * 1024 + 1, '#');
    WritePlaylist(huge);
    EXPECT_EQ(GetPlayingFile(desktop_), "");
    WritePlaylist(huge.substr(0, 16 * 1024 * 1024));
    EXPECT_EQ(GetPlayingFile(desktop_), "/music/one.mp3");
}

} // namespace
} // namespace kestrelite
