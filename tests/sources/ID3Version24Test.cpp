/*
 * Checks how ID3 reads version 2.4 tags from MP3 files that each test writes into a temporary
 * folder. Every test builds the tag bytes with the Mp3Bytes builders, then appends audio and a
 * version-1 tag, reads the file through ID3::ReadMP3 and compares the resulting fields. The
 * version-1 tag serves as a baseline. A field that still holds its version-1 value shows that a
 * frame was passed over or that the frame walk stopped before reaching it. The cases cover frame
 * and tag flags, genre notations, choosing between comments, damaged headers, random byte changes
 * and a tag written by the external mid3v2 tool.
 */
#include "sources/ID3.h"

#include <cstdlib>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "ID3Expectations.h"
#include "Mp3Bytes.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::Audio;
using test::ExpectTags;
using test::Frame24;
using test::SyncSafe;
using test::Tags;
using test::Version1;
using test::Version1Tag;
using test::Version1Tags;
using test::Version2Header;
using test::Version2Tag;

// Frame content in ISO-8859-1 (encoding byte 0) and in UTF-8 (3).
std::string Latin(const std::string& text) {
    // Adding a char to the string keeps the leading encoding byte even when it is zero, which a C
    // string literal would end at.
    return '\0' + text;
}
std::string Utf8(const std::string& text) {
    return '\3' + text;
}

// A COMM frame's content: encoding 0, language, description and its zero, text.
std::string Comment(const std::string& description, const std::string& text) {
    // The s suffix makes this a std::string, so the leading zero encoding byte is kept. Without it
    // the literal would read as empty.
    return "\0eng"s + description + '\0' + text;
}

class ID3Version24Test : public ::testing::Test {
protected:
    // Writes the bytes to song.mp3 in the fixture's folder and reads that file back, so each call
    // goes through the same file path as real use.
    ID3 Read(const std::string& bytes) {
        ID3 id3;
        id3.ReadMP3(folder.Write("song.mp3", bytes));
        return id3;
    }

    test::TemporaryFolder folder;
};

TEST_F(ID3Version24Test, FramesOverrideVersion1) {
    const std::string frames = Frame24("TIT2", Utf8("Caf\xC3\xA9")) + Frame24("TPE1", Latin("Beyonc\xE9")) +
                               Frame24("TALB", Latin("Album")) + Frame24("TDRC", Latin("2024-05-01")) +
                               Frame24("TRCK", Latin("3/12")) + Frame24("TCON", Latin("Jazz")) +
                               Frame24("COMM", Comment("", "Nice"));
    // Every field here comes from the frames rather than the version-1 tag. The Latin-1 byte E9
    // comes back as the UTF-8 pair C3 A9, and the full TDRC date is kept as the year.
    ExpectTags(Read(Version2Tag(4, frames) + Audio + Version1),
               {"Caf\xC3\xA9", "Beyonc\xC3\xA9", "Album", "2024-05-01", "Nice", "Jazz", "3/12"});
}

TEST_F(ID3Version24Test, FrameLayouts) {
    // The title's content in every case: UTF-16 with a little-endian mark, "B\xE9", whose mark holds FF.
    const std::string title = "\1\xFF\xFE"
                              "B\0\xE9\0"s;
    // Unsynchronisation inserts a zero after each FF, so the mark FF FE becomes FF 00 FE. The
    // reader must drop that zero to find the mark again.
    const std::string unsynchronised = "\1\xFF\0\xFE"
                                       "B\0\xE9\0"s;
    // An album frame follows each title. An album of "V1 Album" shows that the walk ended at or
    // after the title.
    const std::string album = Frame24("TALB", Latin("After"));
    // Format flags follow ID3v2.4: 01 data length, 02 unsynchronised, 04 encrypted, 08 compressed,
    // 40 group id. Tag flag 80 means unsynchronised and 40 means an extended header. For the
    // sync-safe case, 299 letters plus the encoding byte give 300 = 2*128 + 44, stored as 00 00 02
    // 2C; reading only the low byte would give 44. SyncSafe(7) is the title's length after
    // unsynchronisation is removed (3 + 4 bytes). The extended header's size of 6 counts its own
    // four size bytes plus the two that follow.
    const struct {
        const char* label;
        std::string tag;
        std::string title;
        std::string album;
    } cases[] = {
        {"plain", Version2Tag(4, Frame24("TIT2", title) + album), "B\xC3\xA9", "After"},
        {"frame size is sync-safe, not its low byte",
         Version2Tag(4, Frame24("TIT2", Latin(std::string(299, 't'))) + album), std::string(299, 't'), "After"},
        {"unsynchronised frame", Version2Tag(4, Frame24("TIT2", unsynchronised, 0x02) + album), "B\xC3\xA9", "After"},
        {"unsynchronised tag", Version2Tag(4, Frame24("TIT2", unsynchronised) + album, 0x80), "B\xC3\xA9", "After"},
        {"FF 00 stays in a frame that is not unsynchronised",
         Version2Tag(4, Frame24("TIT2", Latin("x\xFF\0"s)) + album), "x\xC3\xBF", "After"},
        {"data-length indicator", Version2Tag(4, Frame24("TIT2", SyncSafe(7) + title, 0x01) + album), "B\xC3\xA9",
         "After"},
        {"data-length indicator and unsynchronisation",
         Version2Tag(4, Frame24("TIT2", SyncSafe(7) + unsynchronised, 0x03) + album), "B\xC3\xA9", "After"},
        {"group id", Version2Tag(4, Frame24("TIT2", "\x7F" + title, 0x40) + album), "B\xC3\xA9", "After"},
        {"extended header", Version2Tag(4, SyncSafe(6) + "\1\0"s + Frame24("TIT2", title) + album, 0x40), "B\xC3\xA9",
         "After"},
        {"compressed frame is passed over", Version2Tag(4, Frame24("TIT2", title, 0x08) + album), "V1 Title", "After"},
        {"encrypted frame is passed over", Version2Tag(4, Frame24("TIT2", title, 0x04) + album), "V1 Title", "After"},
        {"empty frame keeps version 1", Version2Tag(4, Frame24("TIT2", Latin("")) + album), "V1 Title", "After"},
        {"frames after a large picture",
         Version2Tag(4, Frame24("APIC", std::string(100000, 'p')) + Frame24("TIT2", title) + album), "B\xC3\xA9",
         "After"},
        {"padding ends the frames", Version2Tag(4, Frame24("TIT2", title) + std::string(20, '\0') + album), "B\xC3\xA9",
         "V1 Album"},
        {"a size with its top bit set ends the frames",
         Version2Tag(4, Frame24("TIT2", title) + "TALB\0\0\0\x80\0\0\0After"s), "B\xC3\xA9", "V1 Album"},
        {"a frame reaching past the tag ends the frames",
         Version2Tag(4, Frame24("TIT2", title) + album.substr(0, album.size() - 1)), "B\xC3\xA9", "V1 Album"},
        {"an id that is not letters and digits ends the frames",
         Version2Tag(4, Frame24("TIT2", title) + Frame24("T-X1", Latin("x")) + album), "B\xC3\xA9", "V1 Album"},
    };
    // No case has a TPE1 frame, so the artist must always stay at its version-1 value.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const ID3 id3 = Read(c.tag + Audio + Version1);
        EXPECT_EQ(id3.Songname, c.title);
        EXPECT_EQ(id3.Album, c.album);
        EXPECT_EQ(id3.Artist, "V1 Artist");
    }
}

TEST_F(ID3Version24Test, GenreForms) {
    // A number, alone or in parentheses, maps to a genre name. Text after the parentheses wins
    // over the number. Only the first zero-separated value is used, including in UTF-16 with a
    // mark and in big-endian UTF-16 without one (encoding 2). An empty frame leaves the version-1
    // genre, and the number 126 yields empty text.
    const struct {
        std::string content;
        const char* genre;
    } cases[] = {
        {Latin("17"), "Rock"},
        {Latin("(17)"), "Rock"},
        {Latin("(17)Hard Rock"), "Hard Rock"},
        {Latin("Synthwave"), "Synthwave"},
        {Latin("Jazz\0Rock"s), "Jazz"},
        {Latin("8\0Rock\0"s), "Jazz"},
        {Utf8("\xC3\x89lectro\0Rock"s), "\xC3\x89lectro"},
        {"\1\xFF\xFE"
         "1\0"
         "3\0\0\0\xFF\xFE"
         "X\0"s,
         "Pop"},
        {"\2\0J\0a\0z\0z\0\0\0R"s, "Jazz"},
        {Latin(""), "Rock"},
        {Latin("126"), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.content);
        EXPECT_EQ(Read(Version2Tag(4, Frame24("TCON", c.content)) + Audio + Version1).Genre, c.genre);
    }
}

TEST_F(ID3Version24Test, SeveralArtistsAreJoined) {
    // Zero-separated artists are joined with ", ", and the trailing zero adds no empty entry.
    EXPECT_EQ(Read(Version2Tag(4, Frame24("TPE1", Latin("Anna\0Ben\0"s))) + Audio + Version1).Artist, "Anna, Ben");
}

TEST_F(ID3Version24Test, TheCommentWithoutADescriptionWins) {
    // An undescribed comment wins regardless of frame order, and a described one is used only when
    // it is the sole comment. In UTF-16 the description ends at two zero bytes. An empty text, or
    // a frame cut inside its language, leaves the version-1 comment.
    const struct {
        const char* label;
        std::string frames;
        const char* comment;
    } cases[] = {
        {"described only", Frame24("COMM", Comment("iTunNORM", "0000 1111")), "0000 1111"},
        {"described first", Frame24("COMM", Comment("iTunNORM", "0000")) + Frame24("COMM", Comment("", "Mine")),
         "Mine"},
        {"undescribed first", Frame24("COMM", Comment("", "Mine")) + Frame24("COMM", Comment("Other", "Theirs")),
         "Mine"},
        {"UTF-16 with a description",
         Frame24("COMM", "\1eng\xFF\xFE"
                         "D\0\0\0\xFF\xFE"
                         "\xE9\0"s),
         "\xC3\xA9"},
        {"empty text keeps version 1", Frame24("COMM", Comment("", "")), "V1 Comment"},
        {"cut before its text", Frame24("COMM", "\0en"s), "V1 Comment"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Read(Version2Tag(4, c.frames) + Audio + Version1).Comment, c.comment);
    }
}

TEST_F(ID3Version24Test, DamagedTagsKeepVersion1Values) {
    // 0x0FFFFFFF is the largest value that 28 sync-safe bits can hold. The byte 86 is not
    // sync-safe because its top bit is set. In every case all fields must keep their version-1
    // values.
    const struct {
        const char* label;
        std::string start;
    } cases[] = {
        {"tag size beyond the file", Version2Header(4, 0x0FFFFFFF) + Frame24("TIT2", Latin("Lost"))},
        {"extended header size with its top bit set", Version2Tag(4, "\0\0\0\x86\1\0"s, 0x40)},
        {"extended header beyond the tag", Version2Tag(4, SyncSafe(0x0FFFFFFF) + Frame24("TIT2", Latin("x")), 0x40)},
        {"empty tag", Version2Tag(4, "")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectTags(Read(c.start + Audio + Version1), Version1Tags);
    }
}

TEST_F(ID3Version24Test, HostileBytesNeverReadPastTheFile) {
    const std::string base =
        Version2Tag(4, Frame24("TIT2", Latin("T")) + Frame24("TCON", Latin("(1)")) + Frame24("COMM", Comment("", "C")),
                    0x80) +
        Audio + Version1;
    // Offset where the audio starts. Changes stay inside the tag header and frames.
    const std::size_t tagEnd = base.size() - Audio.size() - Version1.size();
    // A fixed seed makes every run change the same bytes.
    std::uint32_t seed = 54321;
    for (int round = 0; round < 600; ++round) {
        std::string bytes = base;
        for (int change = 0; change < 3; ++change) {
            // A linear congruential step. Unsigned 32-bit arithmetic wraps modulo 2^32.
            seed = seed * 1664525u + 1013904223u;
            // Bits from 8 upward choose the position, and the top byte becomes the new value.
            bytes[(seed >> 8) % tagEnd] = static_cast<char>(seed >> 24);
        }
        const ID3 id3 = Read(bytes);
        // The test passes when every read returns; this check also bounds the title's length.
        EXPECT_LE(id3.Songname.size(), 4096u * 2);
    }
}

// A tag written by mutagen's command-line tagger, which writes version 2.4 unless told otherwise.
TEST_F(ID3Version24Test, ReadsATagWrittenByMid3v2) {
    // The tool is looked up through the shell's command -v, and the test is skipped when the tool
    // is absent.
    if (std::system("command -v mid3v2 >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "mid3v2 (python3-mutagen) is not installed";
    }
    const std::string path = folder.Write("written.mp3", Audio + test::AudioFrame(0x90, 0x64, 417));
    const std::string command = "mid3v2 -t 'Caf\xC3\xA9 \xE3\x81\x82' -a 'Beyonc\xC3\xA9' -A 'Album' -g 'Synthwave' "
                                "-T '4/9' -c ':Hello there:eng' -y 2021 '" +
                                path + "'";
    // The tool rewrites the file in place, adding its tag in front of the audio.
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::ifstream written(path, std::ios::binary);
    char header[4] = {};
    ASSERT_TRUE(written.read(header, 4));
    // Confirms that the tool wrote major version 4, so this test exercises the 2.4 reader.
    ASSERT_EQ(std::string(header, 4), "ID3\4"s);
    ID3 id3;
    id3.ReadMP3(path);
    EXPECT_EQ(id3.Songname, "Caf\xC3\xA9 \xE3\x81\x82");
    EXPECT_EQ(id3.Artist, "Beyonc\xC3\xA9");
    EXPECT_EQ(id3.Album, "Album");
    EXPECT_EQ(id3.Genre, "Synthwave");
    EXPECT_EQ(id3.track, "4/9");
    EXPECT_EQ(id3.Year, "2021");
    // The -c argument gives an empty description before the first colon, so its text is the
    // comment that wins.
    EXPECT_EQ(id3.Comment, "Hello there");
}

} // namespace
} // namespace kestrelite
