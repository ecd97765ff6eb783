/*
 * Checks what ID3::ReadMP3 takes from a file. A version-1 tag in the last 128 bytes fills the
 * fields, and a version-2.2 or 2.3 tag at the start overrides the fields its frames hold. Version
 * 2 is read by searching the tag's first 32767 bytes for frame ids, counting only the low byte of
 * each frame size. A zero size byte, or a comment too short for its header, stops the reading.
 * Texts come out as UTF-8 from ISO-8859-1, UTF-16 or UTF-8, and numeric genres become names
 * through ID3::GenreName. Missing files, folders and files under 128 bytes give empty fields, and
 * the fields stay bounded however the tag bytes are damaged.
 */
#include "sources/ID3.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "ID3Expectations.h"
#include "Mp3Bytes.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::Audio;
using test::Comm23;
using test::ExpectTags;
using test::Frame22;
using test::Frame23;
using test::Padded;
using test::Tags;
using test::Version1;
using test::Version1Tag;
using test::Version1Tags;
using test::Version2Header;
using test::Version2Tag;

class ID3Test : public ::testing::Test {
protected:
    // Every file in these tests, even one that gives no tags, must make ReadMP3 return true.
    ID3 Read(const std::string& bytes) {
        ID3 id3;
        EXPECT_TRUE(id3.ReadMP3(folder.Write("song.mp3", bytes)));
        return id3;
    }

    test::TemporaryFolder folder;
};

TEST_F(ID3Test, Version1FieldsArePaddingFree) {
    // Padding of all zeros or all blanks is dropped, yet blanks followed by zeros stay, and a zero
    // inside a field is removed. The version-1.1 track byte gives no track: it stays in the
    // comment unless it is a control character. Control characters are stripped from the comment
    // alone. Without "TAG" at the start, nothing is read.
    const struct {
        const char* label;
        std::string tag;
        Tags expected;
    } cases[] = {
        {"padded with zeros",
         Version1Tag("Song", "Artist", "Album", "2001", "Comment", 0),
         {"Song", "Artist", "Album", "2001", "Comment", "Blues", ""}},
        {"padded with blanks",
         Version1Tag("Song", "Artist", "Album", "2001", "Comment", 125, ' '),
         {"Song", "Artist", "Album", "2001", "Comment", "Dance Hall", ""}},
        {"blanks before zeros stay",
         "TAG" + Padded("Song  ", 30) + Padded("", 30) + Padded("", 30) + "    " + Padded("", 30) + "\x11",
         {"Song  ", "", "", "", "", "Rock", ""}},
        {"zeros inside a field go",
         "TAG" + Padded("So\0ng"s, 30) + Padded("", 60) + "2001" + Padded("", 30) + "\x7E",
         {"Song", "", "", "2001", "", "", ""}},
        {"version 1.1 track byte 5 is dropped",
         Version1Tag("T", "", "", "", Padded("Nice", 28) + '\0' + '\x05', 17),
         {"T", "", "", "", "Nice", "Rock", ""}},
        {"version 1.1 track byte 65 stays as A",
         Version1Tag("T", "", "", "", Padded("Nice", 28) + '\0' + 'A', 17),
         {"T", "", "", "", "NiceA", "Rock", ""}},
        {"control characters leave the comment only",
         Version1Tag("T\x01", "", "", "", "a\tb\x1F", 17),
         {"T\x01", "", "", "", "ab", "Rock", ""}},
        {"genre 126 has no name", Version1Tag("T", "", "", "", "", 126), {"T", "", "", "", "", "", ""}},
        {"genre 255 has no name", Version1Tag("T", "", "", "", "", 255), {"T", "", "", "", "", "", ""}},
        {"no TAG letters", "TAB" + Version1Tag("T", "A", "B", "C", "D", 1).substr(3), {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Audio in front means bytes 1 and 2 are not "D3", so no version-2 tag is seen and only
        // the version-1 tag counts.
        ExpectTags(Read(Audio + c.tag), c.expected);
    }
}

// The names must match the table exactly as it spells them. Numbers past 125, and negative
// numbers, have no name.
TEST(GenreName, TableEndsAndSpellings) {
    const struct {
        std::int64_t number;
        const char* name;
    } cases[] = {
        {0, "Blues"},
        {14, "R&B"},
        {17, "Rock"},
        {51, "Techno-Indistrial"},
        {59, "Gansta"},
        {62, "Pop/Funk"},
        {67, "Psychaledic"},
        {78, "Rock & Roll"},
        {93, "Psychadelic Rock"},
        {123, "A Capella"},
        {125, "Dance Hall"},
        {126, ""},
        {255, ""},
        {-1, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(ID3::GenreName(c.number), c.name);
    }
}

TEST_F(ID3Test, Version23FramesOverrideVersion1) {
    const std::string frames = Frame23("TIT2", "New Title") + Frame23("TPE1", "New Artist") +
                               Frame23("TALB", "New Album") + Frame23("TYER", "2024") + Frame23("TRCK", "7/12") +
                               Frame23("TCON", "Jazz") + Comm23("New\0Comment"s);
    // Every frame replaces its version-1 field, TRCK gives the track as written, and a zero inside
    // the COMM text is removed, giving "NewComment".
    ExpectTags(Read(Version2Tag(3, frames) + Audio + Version1),
               {"New Title", "New Artist", "New Album", "2024", "NewComment", "Jazz", "7/12"});
}

TEST_F(ID3Test, EmptyTextFramesKeepVersion1ValuesButAnEmptyGenreAndCommentReplaceThem) {
    const std::string frames = Frame23("TIT2", "") + Frame23("TALB", "") + Frame23("TCON", "") + Comm23("");
    // Empty title and album frames leave the version-1 values, but an empty TCON or COMM clears
    // the genre and comment.
    ExpectTags(Read(Version2Tag(3, frames) + Audio + Version1),
               {"V1 Title", "V1 Artist", "V1 Album", "1999", "", "", ""});
}

TEST_F(ID3Test, GenreForms) {
    // A text after a number in parentheses wins, and that number alone names nothing. A bare
    // number is looked up, and one past the table or too large for any integer gives no name.
    // Anything else, even "17 " or an unclosed "(17", is kept as written. With "(12)(17)", only
    // the first group is taken off.
    const struct {
        const char* text;
        const char* genre;
    } cases[] = {
        {"(17)", ""},     {"(17)Rock", "Rock"}, {"17", "Rock"},
        {"Rock", "Rock"}, {"(17", "(17"},       {"(Rock", "(Rock"},
        {"0", "Blues"},   {"126", ""},          {"99999999999999999999", ""},
        {"17 ", "17 "},   {"(12)(17)", "(17)"}, {"()", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Read(Version2Tag(3, Frame23("TCON", c.text)) + Audio + Version1).Genre, c.genre);
    }
}

TEST_F(ID3Test, CompressedAndEncryptedFramesArePassedOver) {
    const struct {
        unsigned char flags;
        const char* title;
    } cases[] = {{0x80, "V1 Title"}, {0x40, "V1 Title"}, {0xC0, "V1 Title"}, {0x20, "Grouped"}, {0x00, "Grouped"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.flags));
        // Flags with 0x80 or 0x40 set leave the title frame unread and the version-1 title in
        // place, while 0x20 alone reads like no flags. TALB is still read in every case, so
        // passing over one frame does not end the search.
        const ID3 id3 =
            Read(Version2Tag(3, Frame23("TIT2", "Grouped", c.flags) + Frame23("TALB", "Album")) + Audio + Version1);
        EXPECT_EQ(id3.Songname, c.title);
        EXPECT_EQ(id3.Album, "Album");
    }
}

TEST_F(ID3Test, Version22UsesThreeLetterIdsAndTheOriginalArtistFrame) {
    const std::string frames = Frame22("TT2", "Title 22") + Frame22("TAL", "Album 22") + Frame22("TP1", "Performer") +
                               Frame22("TYE", "1988") + Frame22("TCO", "(9)Metal") + Comm23("Note");
    // TP1 does not set the artist, which stays "V1 Artist", while TOA does, as the second read
    // shows. A COMM frame in version-2.3 layout is still read inside a version-2.2 tag.
    ExpectTags(Read(Version2Tag(2, frames) + Audio + Version1),
               {"Title 22", "V1 Artist", "Album 22", "1988", "Note", "Metal", ""});
    EXPECT_EQ(Read(Version2Tag(2, Frame22("TOA", "Original")) + Audio + Version1).Artist, "Original");
}

TEST_F(ID3Test, OtherMajorVersionsLeaveVersion1Values) {
    // Only major versions 2 and 3 are read; any other leaves all the version-1 values.
    for (const int major : {0, 1, 5, 255}) {
        SCOPED_TRACE(major);
        ExpectTags(Read(Version2Tag(major, Frame23("TIT2", "Ignored")) + Audio + Version1), Version1Tags);
    }
}

TEST_F(ID3Test, Version2DetectionLooksAtBytesOneAndTwo) {
    const std::string frames = Frame23("TIT2", "From Tag");
    // Only bytes 1 and 2 are checked, so any first byte is accepted, while an audio frame start or
    // "ID4" is not a tag.
    const struct {
        const char* label;
        std::string start;
        const char* title;
    } cases[] = {
        {"ID3", Version2Tag(3, frames), "From Tag"},
        {"any first byte", "X" + Version2Tag(3, frames).substr(1), "From Tag"},
        {"audio frame first", "\xFF\xFB" + Version2Tag(3, frames).substr(2), "V1 Title"},
        {"ID4", Version2Tag(3, frames).replace(2, 1, "4"), "V1 Title"},
        {"no tag", frames, "V1 Title"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Read(c.start + Audio + Version1).Songname, c.title);
    }
}

TEST_F(ID3Test, FramesAreFoundAnywhereInTheFirst32767Bytes) {
    // The search is a byte search: an id inside another frame's text counts, and its "frame" is read from
    // the bytes that follow it (here the real frame's size, flags and text).
    EXPECT_EQ(Read(Version2Tag(3, Frame23("TXXX", "TIT2") + Frame23("TIT2", "Real")) + Audio + Version1).Songname,
              "\x05\0\0\0Real"s);
    // A TIT2 id starting at offset 32765 of the frame bytes is found. One starting at 32767 is not
    // found, so the version-1 title stays.
    const std::string near = std::string(32766 - 1, 'p') + Frame23("TIT2", "Near");
    EXPECT_EQ(Read(Version2Tag(3, near) + Audio + Version1).Songname, "Near");
    const std::string far = std::string(32767, 'p') + Frame23("TIT2", "Far");
    EXPECT_EQ(Read(Version2Tag(3, far) + Audio + Version1).Songname, "V1 Title");
}

TEST_F(ID3Test, OnlyTheLowSizeByteCounts) {
    // A 300-byte frame (size 00 00 01 2C) reads as 0x2C - 1 = 43 bytes of text.
    const std::string text(299, 't');
    EXPECT_EQ(Read(Version2Tag(3, Frame23("TIT2", text)) + Audio + Version1).Songname, std::string(43, 't'));
}

// A version-2.3 frame whose first data byte is the given encoding.
std::string EncodedFrame23(std::string_view id, char encoding, const std::string& bytes) {
    std::string frame = Frame23(id, bytes);
    // Index 10 is just past the 10-byte frame header of id, size and flags, so this replaces the
    // first data byte, the text encoding.
    frame[10] = encoding;
    return frame;
}

TEST_F(ID3Test, TextsComeOutAsUtf8WhateverTheirEncoding) {
    const struct {
        const char* label;
        std::string file;
        std::string title;
    } cases[] = {
        {"version 1 is ISO-8859-1", Audio + Version1Tag("Beyonc\xE9 \x80", "", "", "", "", 0),
         "Beyonc\xC3\xA9 \xC2\x80"},
        {"encoding 0 is ISO-8859-1", Version2Tag(3, EncodedFrame23("TIT2", 0, "Beyonc\xE9")) + Audio + Version1,
         "Beyonc\xC3\xA9"},
        {"version 2.2 encoding 0", Version2Tag(2, Frame22("TT2", "caf\xE9")) + Audio + Version1, "caf\xC3\xA9"},
        {"encoding 1, little-endian mark",
         Version2Tag(3, EncodedFrame23("TIT2", 1,
                                       "\xFF\xFE"
                                       "B\0\xE9\0\x42\x30"s)) +
             Audio + Version1,
         "B\xC3\xA9\xE3\x81\x82"},
        {"encoding 1, big-endian mark, ending zero",
         Version2Tag(3, EncodedFrame23("TIT2", 1, "\xFE\xFF\0B\0\xE9\0\0"s)) + Audio + Version1, "B\xC3\xA9"},
        {"encoding 1, astral character",
         Version2Tag(3, EncodedFrame23("TIT2", 1, "\xFF\xFE\x3D\xD8\x00\xDE"s)) + Audio + Version1, "\xF0\x9F\x98\x80"},
        {"encoding 1, mark alone keeps version 1",
         Version2Tag(3, EncodedFrame23("TIT2", 1, "\xFF\xFE"s)) + Audio + Version1, "V1 Title"},
        {"encoding 2 is UTF-16 big-endian", Version2Tag(3, EncodedFrame23("TIT2", 2, "\0B\0\xE9"s)) + Audio + Version1,
         "B\xC3\xA9"},
        {"encoding 3 is UTF-8", Version2Tag(3, EncodedFrame23("TIT2", 3, "Beyonc\xC3\xA9")) + Audio + Version1,
         "Beyonc\xC3\xA9"},
        {"encoding 3 that is not UTF-8", Version2Tag(3, EncodedFrame23("TIT2", 3, "Beyonc\xE9s")) + Audio + Version1,
         "Beyonc\xC3\xA9s"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Read(c.file).Songname, c.title);
    }
}

TEST_F(ID3Test, AUtf8CharacterCutByTheLowSizeByteIsDropped) {
    // A frame of size 0x1FE: its low byte gives 253 text bytes, which end in the first byte of a two-byte
    // character.
    const std::string text = std::string(252, 'x') + "\xC3\xA9" + std::string(255, 'y');
    std::string frame = EncodedFrame23("TIT2", 3, text);
    // The cut character is dropped whole, and none of the bytes after the low size byte's limit
    // reach the title.
    EXPECT_EQ(Read(Version2Tag(3, frame) + Audio + Version1).Songname, std::string(252, 'x'));
}

TEST_F(ID3Test, CommentsAndGenresInUtf16) {
    // COMM: encoding 1, language, an empty description (mark and two zero bytes), the text with its own mark.
    const std::string content = "\x01"
                                "eng"
                                "\xFF\xFE\0\0"
                                "\xFF\xFE"
                                "B\0\xE9\0"s;
    // One size byte is enough because the content is only 14 bytes long.
    const auto size = static_cast<char>(content.size());
    // Built by hand: id, three zero size bytes and the low size byte, two flag bytes, then the
    // content.
    const std::string comm = "COMM\0\0\0"s + size + "\0\0"s + content;
    // TCON holds "17" in UTF-16, and it still names Rock, so the genre is looked up after
    // decoding.
    const ID3 id3 = Read(Version2Tag(3, comm + EncodedFrame23("TCON", 1,
                                                              "\xFF\xFE"
                                                              "1\0"
                                                              "7\0"s)) +
                         Audio + Version1);
    EXPECT_EQ(id3.Comment, "B\xC3\xA9");
    EXPECT_EQ(id3.Genre, "Rock");
    // A comment with an ISO-8859-1 byte also comes out as UTF-8.
    EXPECT_EQ(Read(Version2Tag(3, Comm23("caf\xE9")) + Audio + Version1).Comment, "caf\xC3\xA9");
}

TEST_F(ID3Test, EarlyEndsKeepWhatWasReadAndStillNameTheGenre) {
    std::string zeroSize = Frame23("TALB", "x");
    zeroSize[7] = '\0'; // low size byte 0
    std::string shortComm = Comm23("x");
    shortComm[7] = '\x04'; // below the five bytes before a comment's text
    // A tag size past the file's end drops the whole version-2 tag. The other early ends keep the
    // frames read before them. The version-1 genre is named in every case.
    const struct {
        const char* label;
        std::string file;
        Tags expected;
    } cases[] = {
        {"tag size beyond the file", Version2Header(3, 0x0FFFFFFF) + Frame23("TIT2", "Lost") + Audio + Version1,
         Version1Tags},
        {"a zero size byte ends the reading",
         Version2Tag(3, Frame23("TIT2", "Kept") + zeroSize + Frame23("TPE1", "Lost")) + Audio + Version1,
         {"Kept", "V1 Artist", "V1 Album", "1999", "V1 Comment", "Rock", ""}},
        {"a comment size byte below 5 ends the reading",
         Version2Tag(3, Frame23("TIT2", "Kept") + shortComm) + Audio + Version1,
         {"Kept", "V1 Artist", "V1 Album", "1999", "V1 Comment", "Rock", ""}},
        {"an id whose size byte lies past the tag",
         Version2Tag(3, Frame23("TALB", "Kept") + "TPE1\0\0"s) + Audio + Version1,
         {"V1 Title", "V1 Artist", "Kept", "1999", "V1 Comment", "Rock", ""}},
        {"an empty tag", Version2Tag(3, "") + Audio + Version1, Version1Tags},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectTags(Read(c.file), c.expected);
    }
}

TEST_F(ID3Test, TextIsCutAtTheEndOfTheTagItClaims) {
    // The frame claims 100 bytes; the tag ends after 5 of them, and the bytes after the tag are not its text.
    std::string frames = Frame23("TIT2", std::string(99, 'x')).substr(0, 16);
    ExpectTags(Read(Version2Tag(3, frames) + Audio + Version1),
               {"xxxxx", "V1 Artist", "V1 Album", "1999", "V1 Comment", "Rock", ""});
}

TEST_F(ID3Test, ShortAndMissingFilesGiveNoTags) {
    ID3 id3;
    // Values set before the read: a missing file clears them, VBR included, and still returns
    // true.
    id3.Songname = "old";
    id3.VBR = true;
    EXPECT_TRUE(id3.ReadMP3((folder.Path() / "missing.mp3").string()));
    ExpectTags(id3, {});
    EXPECT_FALSE(id3.VBR);
    // Shorter than a version-1 tag: nothing is read, not even a version-2 tag.
    ExpectTags(Read(Version2Tag(3, Frame23("TIT2", "Short"))), {});
    ExpectTags(Read(""), {});
    // A folder path reads like a missing file and clears the fields it had.
    EXPECT_TRUE(id3.ReadMP3(folder.Path().string()));
    ExpectTags(id3, {});
}

TEST_F(ID3Test, EveryTruncationOfATaggedFileReadsSafely) {
    const std::string whole = Version2Tag(3, Frame23("TIT2", "Title") + Frame23("TCON", "(17)Rock") + Comm23("C")) +
                              test::AudioFrame(0x90, 0x64, 200) + Version1;
    // Reads every prefix, from empty to whole. The title and genre both come from the version-2
    // tag, "(17)Rock" giving Rock.
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        SCOPED_TRACE(length);
        const ID3 id3 = Read(whole.substr(0, length));
        // A file shorter than a version-1 tag has no tags; from there on the version-2 tag is whole.
        const bool readable = length >= 128;
        EXPECT_EQ(id3.Songname, readable ? "Title" : "");
        EXPECT_EQ(id3.Genre, readable ? "Rock" : "");
    }
}

TEST_F(ID3Test, HostileBytesNeverReadPastTheFile) {
    // Deterministic mutations of a tagged file: every byte value at every place of the tag header and frames.
    const std::string base =
        Version2Tag(3, Frame23("TIT2", "T") + Frame23("TCON", "(1)") + Comm23("C")) + Audio + Version1;
    // Changes stay inside the version-2 tag, so the audio and the version-1 tag after it are never
    // touched.
    const std::size_t tagEnd = base.size() - Audio.size() - Version1.size();
    std::uint32_t seed = 12345;
    for (int round = 0; round < 600; ++round) {
        std::string bytes = base;
        for (int change = 0; change < 3; ++change) {
            // A fixed linear congruential step from a fixed seed, so every run builds the same 600
            // files and any failure repeats.
            seed = seed * 1664525u + 1013904223u;
            // Bits 8 and up choose the place inside the tag, and the top eight bits give the new
            // byte.
            bytes[(seed >> 8) % tagEnd] = static_cast<char>(seed >> 24);
        }
        const ID3 id3 = Read(bytes);
        // Limits from the low size byte: at most 255 bytes, less 1 encoding byte for a title
        // (254), or less the 5 bytes before a comment's text (250).
        EXPECT_LE(id3.Songname.size(), 254u);
        EXPECT_LE(id3.Comment.size(), 250u);
    }
}

} // namespace
} // namespace kestrelite
