/*
 * Checks reading song values from MP3 files and completing them with the player's tags. One test
 * reads a fixture file made by standard encoding tools. The others build files from ID3 version 2
 * and version 1 tag bytes plus an audio frame and pass them through ReadSongTags into live values.
 * CombineSongTags is checked on its own: each value the file has wins, each empty one comes from
 * the player, and the player's length in seconds is written as minutes and seconds.
 */
#include "sources/SongTags.h"

#include <string>

#include <gtest/gtest.h>

#include "Mp3Bytes.h"
#include "sources/ID3.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

// Folder of the fixture audio files, given to the build as a macro.
const std::string Fixtures = KESTRELITE_SOURCES_FIXTURES;

TEST(RealMp3, TagsAndHeaderOfAFileMadeByStandardTools) {
    ID3 id3;
    ASSERT_TRUE(id3.ReadMP3(Fixtures + "/silence-tagged.mp3"));
    EXPECT_EQ(id3.Songname, "Quiet Song");
    EXPECT_EQ(id3.Artist, "Test Artist");
    EXPECT_EQ(id3.Album, "Fixture Album");
    EXPECT_EQ(id3.Year, "2024");
    EXPECT_EQ(id3.track, "3");
    EXPECT_EQ(id3.Comment, "made with lame");
    // The tool writes the genre as "(17)": a bare reference names no genre.
    EXPECT_EQ(id3.Genre, "");
    EXPECT_FALSE(id3.VBR);
    EXPECT_EQ(id3.MpegVersion, "1");
    EXPECT_EQ(id3.MpegLayer, "3");
    EXPECT_EQ(id3.Mode, "single channel");
    EXPECT_EQ(id3.Frequency, "32000");
    EXPECT_EQ(id3.BitRate, "32");
    EXPECT_EQ(id3.Duration, "0:01");
}

TEST(ReadSongTags, SetsTheSixLiveValues) {
    test::TemporaryFolder folder;
    // The version 2.3 tag gives title, genre and comment, and the version 1 tag at the end gives
    // artist and album. About 16,000 bytes of audio at 128 kbit/s make the one-second length. The
    // genre text "(8)Jazz" shows that a reference followed by a name yields the name.
    const std::string file =
        folder.Write("song.mp3", test::Version2Tag(3, test::Frame23("TIT2", "Title") +
                                                          test::Frame23("TCON", "(8)Jazz") + test::Comm23("Comment")) +
                                     test::AudioFrame(0x90, 0x64, 417) + std::string(16'000, 'a') +
                                     test::Version1Tag("", "Artist", "Album", "2000", "", 0));
    LiveValues live;
    // Set first to show that ReadSongTags leaves SongTitle alone.
    live.Set(LiveValue::SongTitle, "player title");
    ReadSongTags(file, PlayerTags(), live);
    EXPECT_EQ(live.Get(LiveValue::Id3Title), "Title");
    EXPECT_EQ(live.Get(LiveValue::Id3Artist), "Artist");
    EXPECT_EQ(live.Get(LiveValue::Id3Album), "Album");
    EXPECT_EQ(live.Get(LiveValue::Id3Comment), "Comment");
    EXPECT_EQ(live.Get(LiveValue::Id3Genre), "Jazz");
    EXPECT_EQ(live.Get(LiveValue::SongLength), "0:01");
    EXPECT_EQ(live.Get(LiveValue::SongTitle), "player title");

    // A missing file with empty player tags empties all six values it sets, so nothing from the
    // previous file stays behind.
    ReadSongTags((folder.Path() / "missing.mp3").string(), PlayerTags(), live);
    for (const LiveValue value : {LiveValue::Id3Title, LiveValue::Id3Artist, LiveValue::Id3Album, LiveValue::Id3Comment,
                                  LiveValue::Id3Genre, LiveValue::SongLength}) {
        SCOPED_TRACE(static_cast<int>(value));
        EXPECT_EQ(live.Get(value), "");
    }
    EXPECT_EQ(live.Get(LiveValue::SongTitle), "player title");
}

TEST(CombineSongTags, TheFilesValuesWinAndTheEmptyOnesComeFromThePlayer) {
    const PlayerTags player{.trackPath = "/music/a.flac",
                            .title = "Player Title",
                            .artist = "One, Two",
                            .album = "Player Album",
                            .genre = "Jazz",
                            .comment = "player comment",
                            .lengthSeconds = 187};
    // With no file tags every value comes from the player, its 187 seconds written as 3:07; a
    // player with no length gives an empty length, not 0:00.
    const struct {
        const char* label;
        SongTagTexts file;
        PlayerTags player;
        SongTagTexts combined;
    } cases[] = {
        {"no tags at all", {}, player, {"Player Title", "One, Two", "Player Album", "player comment", "Jazz", "3:07"}},
        {"a full tag", {"T", "A", "B", "C", "G", "0:05"}, player, {"T", "A", "B", "C", "G", "0:05"}},
        {"a title and a duration only",
         {"T", "", "", "", "", "0:05"},
         player,
         {"T", "One, Two", "Player Album", "player comment", "Jazz", "0:05"}},
        {"a player without a length", {"T", "", "", "", "", ""}, PlayerTags{.title = "P"}, {"T", "", "", "", "", ""}},
        {"a player without tags", {"", "A", "", "", "", ""}, PlayerTags(), {"", "A", "", "", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CombineSongTags(c.file, c.player), c.combined);
    }
}

TEST(ReadSongTags, ThePlayersTagsCompleteOnlyTheFileTheyDescribe) {
    test::TemporaryFolder folder;
    const std::string file = folder.Write("song.mp3", test::Version1Tag("File Title", "", "", "", "", 255));
    // Player tags naming the given path, whose 61 seconds show as 1:01 when they are used.
    const auto tagsOf = [](const std::string& path) {
        return PlayerTags{.trackPath = path, .title = "P", .artist = "PA", .album = "PB", .lengthSeconds = 61};
    };
    // The player's tags fill the file's gaps only when their trackPath is the file read. A file
    // that cannot be read, or the empty path of a stream, takes every value from the player.
    const struct {
        const char* label;
        std::string path;
        PlayerTags player;
        const char* title;
        const char* album;
        const char* length;
    } cases[] = {
        {"the same file", file, tagsOf(file), "File Title", "PB", "1:01"},
        {"the player went on to another file", file, tagsOf("/music/next.flac"), "File Title", "", ""},
        {"a missing file", "/no/such/song.ogg", tagsOf("/no/such/song.ogg"), "P", "PB", "1:01"},
        {"a stream, which is no file", "", tagsOf(""), "P", "PB", "1:01"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        LiveValues live;
        ReadSongTags(c.path, c.player, live);
        EXPECT_EQ(live.Get(LiveValue::Id3Title), c.title);
        EXPECT_EQ(live.Get(LiveValue::Id3Album), c.album);
        EXPECT_EQ(live.Get(LiveValue::SongLength), c.length);
    }
}

} // namespace
} // namespace kestrelite
