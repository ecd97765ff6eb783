/*
 * Tests conversions to UTF-8. Latin-1 maps each byte to the code point of the same value.
 * Windows-1252 differs from it at 0x80 and 0x99, while 0x81 still becomes U+0081. A mixed reader
 * keeps text that is valid UTF-8 and otherwise reads all of it as Windows-1252. UTF-16 is read
 * with or without a byte order mark.
 */
#include "core/Codepages.h"

#include <string>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

using namespace std::string_literals;

TEST(CodepagesTest, SingleBytePagesAsUtf8) {
    EXPECT_EQ(Utf8FromLatin1("Caf\xE9 \x80\xFF"), "Caf\xC3\xA9 \xC2\x80\xC3\xBF");
    EXPECT_EQ(Utf8FromWindows1252("Caf\xE9 \x80\x99\x81"), "Caf\xC3\xA9 \xE2\x82\xAC\xE2\x84\xA2\xC2\x81");
    EXPECT_EQ(Utf8FromLatin1("plain"), "plain");
    EXPECT_EQ(Utf8FromWindows1252("plain"), "plain");
}

TEST(CodepagesTest, Utf8OrWindows1252) {
    EXPECT_EQ(Utf8FromUtf8OrWindows1252("Beyonc\xC3\xA9"), "Beyonc\xC3\xA9");
    EXPECT_EQ(Utf8FromUtf8OrWindows1252("Beyonc\xE9"), "Beyonc\xC3\xA9");
    // One byte that is not UTF-8 makes the whole text Windows-1252.
    EXPECT_EQ(Utf8FromUtf8OrWindows1252("\xC3\xA9\xE9"), "\xC3\x83\xC2\xA9\xC3\xA9");
}

TEST(CodepagesTest, Utf16AsUtf8) {
    const struct {
        const char* label;
        std::string bytes;
        // A byte order mark overrides this flag; the flag decides only for text without a mark.
        bool bigEndian;
        std::string expected;
    } cases[] = {
        {"little-endian mark",
         "\xFF\xFE"
         "O\0K\0"s,
         true, "OK"},
        {"big-endian mark", "\xFE\xFF\0O\0\xE9"s, false, "O\xC3\xA9"},
        {"no mark, big-endian", "\0O\0K"s, true, "OK"},
        {"no mark, little-endian", "O\0K\0"s, false, "OK"},
        {"surrogate pair", "\xFF\xFE\x3D\xD8\x00\xDE"s, false, "\xF0\x9F\x98\x80"},
        {"lone surrogate", "\xFF\xFE\x3D\xD8z\0"s, false, "\xEF\xBF\xBDz"},
        {"odd last byte dropped", "\xFF\xFEO\0K"s, false, "O"},
        {"mark alone", "\xFF\xFE"s, false, ""},
        {"empty", ""s, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // A high surrogate followed by a non-surrogate becomes EF BF BD and the next unit is kept.
        // An odd trailing byte is dropped.
        EXPECT_EQ(Utf8FromUtf16(c.bytes, c.bigEndian), c.expected);
    }
}

} // namespace
} // namespace kestrelite
