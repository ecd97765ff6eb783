// The song values of files made and tagged by the tools users have, completed by the player's own tags: a FLAC,
// Ogg or Opus file carries no ID3 tag, an MP3 may carry some of the values only.

#include <string>

#include <gtest/gtest.h>

#include "sources/SongTags.h"
#include "support/MusicTools.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

// One file made by an outside command: the tools it needs, the file it writes in the temporary
// folder, the shell command that makes and tags it from tone.wav, whether the player reports tags,
// and the six texts expected.
struct ToolCase {
    const char* label;
    const char* tools; // beside sox, which makes the tone
    const char* file;
    const char* command;
    bool playerHasTags;
    SongTagTexts expected;
};

// Lets gtest print a case by its label in failure messages instead of as raw bytes.
void PrintTo(const ToolCase& c, std::ostream* out) {
    *out << c.label;
}

// The six texts the player's tags in the test give when the file has none of its own; the 187
// seconds show as 3:07.
const SongTagTexts FromThePlayer{"Player Title", "Player One, Player Two", "Player Album", "player comment", "Jazz",
                                 "3:07"};

// FLAC, Ogg and Opus files keep tags that are not read, so every value, even the length, is the
// player's, and without player tags all are empty. MP3 cases take the title, and in one case every
// text, from the ID3 tag and the 0:01 length from the audio; the player fills the rest.
const ToolCase Cases[] = {
    {"FlacWithVorbisComments", "flac", "song.flac",
     "flac -s --tag=TITLE='File Title' --tag=ARTIST='File Artist' --tag=ALBUM='File Album' -o song.flac tone.wav", true,
     FromThePlayer},
    {"OggVorbis", "oggenc", "song.ogg",
     "oggenc -Q -t 'File Title' -a 'File Artist' -l 'File Album' -o song.ogg tone.wav", true, FromThePlayer},
    {"Opus", "opusenc", "song.opus",
     "opusenc --quiet --title 'File Title' --artist 'File Artist' --album 'File Album' tone.wav song.opus", true,
     FromThePlayer},
    {"FlacWithoutPlayerTags", "flac", "song.flac", "flac -s --tag=TITLE='File Title' -o song.flac tone.wav", false, {}},
    {"Mp3TitleOnlyInVersion23ById3v2",
     "lame id3v2",
     "song.mp3",
     "lame --quiet tone.wav song.mp3 && id3v2 -t 'File Title' song.mp3",
     true,
     {"File Title", "Player One, Player Two", "Player Album", "player comment", "Jazz", "0:01"}},
    {"Mp3TitleOnlyInVersion24ByEyeD3",
     "lame eyeD3",
     "song.mp3",
     "lame --quiet tone.wav song.mp3 && eyeD3 -Q --to-v2.4 -t 'File Title' song.mp3",
     true,
     {"File Title", "Player One, Player Two", "Player Album", "player comment", "Jazz", "0:01"}},
    {"Mp3TitleOnlyInVersion24ByMid3v2",
     "lame mid3v2",
     "song.mp3",
     "lame --quiet tone.wav song.mp3 && mid3v2 -t 'File Title' song.mp3",
     true,
     {"File Title", "Player One, Player Two", "Player Album", "player comment", "Jazz", "0:01"}},
    {"Mp3FullyTaggedByMid3v2",
     "lame mid3v2",
     "song.mp3",
     "lame --quiet tone.wav song.mp3 && mid3v2 -t 'File Title' -a 'File Artist' -A 'File Album' -g 'Synthwave' "
     "-c 'file comment' song.mp3",
     true,
     {"File Title", "File Artist", "File Album", "file comment", "Synthwave", "0:01"}},
    {"Mp3WithoutPlayerTags",
     "lame id3v2",
     "song.mp3",
     "lame --quiet tone.wav song.mp3 && id3v2 -t 'File Title' -A 'File Album' song.mp3",
     false,
     {"File Title", "", "File Album", "", "", "0:01"}},
};

class SongTagsToolsTest : public ::testing::TestWithParam<ToolCase> {};

TEST_P(SongTagsToolsTest, FileTagsFirstThenThePlayers) {
    const ToolCase& c = GetParam();
    // A case is skipped, not failed, when any tool it needs is missing; the tone maker is needed
    // by every case.
    const std::string missing = test::MissingTools(std::string("sox ") + c.tools);
    if (!missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing << "(scripts/deps.sh test installs them)";
    }
    test::TemporaryFolder folder;
    const std::string path = test::MakeMusicFile(folder.Path(), c.file, c.command);
    // An empty path means the command made no file.
    ASSERT_FALSE(path.empty());
    // Even without tags the player names this file, so in those cases only the file's own values
    // can show.
    PlayerTags player{.trackPath = path};
    if (c.playerHasTags) {
        player = PlayerTags{.trackPath = path,
                            .title = "Player Title",
                            .artist = "Player One, Player Two",
                            .album = "Player Album",
                            .genre = "Jazz",
                            .comment = "player comment",
                            .lengthSeconds = 187};
    }
    LiveValues live;
    ReadSongTags(path, player, live);
    EXPECT_EQ(live.Get(LiveValue::Id3Title), c.expected.title);
    EXPECT_EQ(live.Get(LiveValue::Id3Artist), c.expected.artist);
    EXPECT_EQ(live.Get(LiveValue::Id3Album), c.expected.album);
    EXPECT_EQ(live.Get(LiveValue::Id3Comment), c.expected.comment);
    EXPECT_EQ(live.Get(LiveValue::Id3Genre), c.expected.genre);
    EXPECT_EQ(live.Get(LiveValue::SongLength), c.expected.length);
}

// Each case runs as its own test named by its label, so labels must be unique and valid as gtest
// names.
INSTANTIATE_TEST_SUITE_P(Files, SongTagsToolsTest, ::testing::ValuesIn(Cases),
                         [](const ::testing::TestParamInfo<ToolCase>& info) { return info.param.label; });

} // namespace
} // namespace kestrelite
