/*
 * Tests for the UTF-8 helpers: AsciiWithReferences leaves ASCII bytes alone and writes each other
 * character as a decimal reference "&#N;", taking a well-formed UTF-8 sequence as one code point
 * and any other byte as a Windows-1252 character; IsValidUtf8 checks well-formedness and
 * Utf8Prefix cuts a text to a number of characters.
 */
#include "core/Utf8.h"

#include <string>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

using namespace std::string_literals;

// A cut, overlong, surrogate or beyond-U+10FFFF sequence is not partly decoded: each of its bytes
// becomes its own reference, so "\xED\xA0\x80" gives 237 and 160 for its first bytes and 8364 for
// 0x80, as with the euro sign.
TEST(Utf8Test, AsciiWithReferencesWritesEveryCharacterOutsideAsciiAsOneReference) {
    const struct {
        const char* label;
        std::string text;
        std::string expected;
    } cases[] = {
        {"empty", "", ""},
        {"ASCII stays byte for byte", "%ws <b>A&amp;B</b>\r\n\x7F"s + '\0', "%ws <b>A&amp;B</b>\r\n\x7F"s + '\0'},
        {"two-byte character", "Beyonc\xC3\xA9", "Beyonc&#233;"},
        {"three-byte character", "\xE3\x81\x82!", "&#12354;!"},
        {"astral character is one reference", "\xF0\x9F\x98\x80", "&#128512;"},
        {"largest code point", "\xF4\x8F\xBF\xBF", "&#1114111;"},
        {"Windows-1252 byte", "Beyonc\xE9", "Beyonc&#233;"},
        {"Windows-1252 euro sign", "5\x80", "5&#8364;"},
        {"undefined Windows-1252 byte keeps its number", "\x81", "&#129;"},
        {"stray continuation byte", "a\xA9z", "a&#169;z"},
        {"cut sequence at the end", "a\xE3\x81", "a&#227;&#129;"},
        {"cut sequence before ASCII", "\xC3z", "&#195;z"},
        {"overlong form of a slash", "\xC0\xAF", "&#192;&#175;"},
        {"surrogate", "\xED\xA0\x80", "&#237;&#160;&#8364;"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", "&#244;&#144;&#8364;&#8364;"},
        {"valid and invalid mixed", "\xC3\xA9\xE9", "&#233;&#233;"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(AsciiWithReferences(c.text), c.expected);
    }
}

// Overlong forms such as E0 80 80 and surrogates such as ED BF BF are refused just like a lone
// Windows-1252 byte or a cut sequence.
TEST(Utf8Test, IsValidUtf8) {
    EXPECT_TRUE(IsValidUtf8(""));
    EXPECT_TRUE(IsValidUtf8("plain\r\n"));
    EXPECT_TRUE(IsValidUtf8("Beyonc\xC3\xA9 \xE3\x81\x82 \xF0\x9F\x98\x80"));
    EXPECT_FALSE(IsValidUtf8("Beyonc\xE9"));
    EXPECT_FALSE(IsValidUtf8("\xC3"));
    EXPECT_FALSE(IsValidUtf8("\xE0\x80\x80"));
    EXPECT_FALSE(IsValidUtf8("\xED\xBF\xBF"));
}

// Characters are counted the way AsciiWithReferences splits them: a well-formed sequence is one,
// each other byte is one, so the cut "\xE3\x81" counts as two.
TEST(Utf8Test, PrefixCountsCharactersAndNeverSplitsOne) {
    const struct {
        const char* label;
        std::string text;
        std::size_t maxChars;
        std::string expected;
    } cases[] = {
        {"ASCII cut as bytes", "abcdef", 4, "abcd"},
        {"shorter text whole", "ab", 4, "ab"},
        {"zero characters", "ab", 0, ""},
        {"two-byte characters count once", "\xC3\xA9\xC3\xA9\xC3\xA9", 2, "\xC3\xA9\xC3\xA9"},
        {"astral character whole", "a\xF0\x9F\x98\x80z", 2, "a\xF0\x9F\x98\x80"},
        {"invalid bytes count one each", "\xE9\xE9\xE9", 2, "\xE9\xE9"},
        {"cut sequence counts byte by byte", "\xE3\x81z", 2, "\xE3\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Utf8Prefix(c.text, c.maxChars), c.expected);
    }
}

} // namespace
} // namespace kestrelite
