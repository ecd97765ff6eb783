#pragma once

// What the tag tests read back: the fields of an ID3 compared at once, and the version-1 tag most cases put at
// the end of their file with the fields it gives.

#include <string>

#include <gtest/gtest.h>

#include "Mp3Bytes.h"
#include "sources/ID3.h"

namespace kestrelite::test {

struct Tags {
    std::string Songname, Artist, Album, Year, Comment, Genre, track;
};

inline void ExpectTags(const ID3& id3, const Tags& expected) {
    EXPECT_EQ(id3.Songname, expected.Songname);
    EXPECT_EQ(id3.Artist, expected.Artist);
    EXPECT_EQ(id3.Album, expected.Album);
    EXPECT_EQ(id3.Year, expected.Year);
    EXPECT_EQ(id3.Comment, expected.Comment);
    EXPECT_EQ(id3.Genre, expected.Genre);
    EXPECT_EQ(id3.track, expected.track);
}

inline const std::string Version1 = Version1Tag("V1 Title", "V1 Artist", "V1 Album", "1999", "V1 Comment", 17);
inline const Tags Version1Tags{"V1 Title", "V1 Artist", "V1 Album", "1999", "V1 Comment", "Rock", ""};

// Bytes between the tags, free of FF FA/FB pairs and of frame ids.
inline const std::string Audio(300, 'a');

} // namespace kestrelite::test
