#include "sources/SongTags.h"

#include <string>

#include <gtest/gtest.h>

#include "Mp3Bytes.h"
#include "sources/ID3.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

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
    const std::string file =
        folder.Write("song.mp3", test::Version2Tag(3, test::Frame23("TIT2", "Title") +
                                                          test::Frame23("TCON", "(8)Jazz") + test::Comm23("Comment")) +
                                     test::AudioFrame(0x90, 0x64, 417) + std::string(16'000, 'a') +
                                     test::Version1Tag("", "Artist", "Album", "2000", "", 0));
    LiveValues live;
    live.Set(LiveValue::SongTitle, "player title");
    ReadSongTags(file, live);
    EXPECT_EQ(live.Get(LiveValue::Id3Title), "Title");
    EXPECT_EQ(live.Get(LiveValue::Id3Artist), "Artist");
    EXPECT_EQ(live.Get(LiveValue::Id3Album), "Album");
    EXPECT_EQ(live.Get(LiveValue::Id3Comment), "Comment");
    EXPECT_EQ(live.Get(LiveValue::Id3Genre), "Jazz");
    EXPECT_EQ(live.Get(LiveValue::SongLength), "0:01");
    EXPECT_EQ(live.Get(LiveValue::SongTitle), "player title");

    ReadSongTags((folder.Path() / "missing.mp3").string(), live);
    for (const LiveValue value : {LiveValue::Id3Title, LiveValue::Id3Artist, LiveValue::Id3Album, LiveValue::Id3Comment,
                                  LiveValue::Id3Genre, LiveValue::SongLength}) {
        SCOPED_TRACE(static_cast<int>(value));
        EXPECT_EQ(live.Get(value), "");
    }
    EXPECT_EQ(live.Get(LiveValue::SongTitle), "player title");
}

} // namespace
} // namespace kestrelite
