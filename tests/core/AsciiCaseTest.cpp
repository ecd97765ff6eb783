/*
 * Checks that LowerAscii and SameIgnoringAsciiCase fold only A to Z, leaving punctuation and high
 * bytes such as 0xC4 as they are.
 */
#include "core/AsciiCase.h"

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(AsciiCase, FoldsOnlyTheLettersAToZ) {
    EXPECT_EQ(LowerAscii("A%WS\xC4z[@"), "a%ws\xC4z[@");
    EXPECT_TRUE(SameIgnoringAsciiCase("Software\\Wine", "SOFTWARE\\wine"));
    EXPECT_TRUE(SameIgnoringAsciiCase("", ""));
    EXPECT_FALSE(SameIgnoringAsciiCase("\xC4", "\xE4")); // Latin-1 letters are not folded
    EXPECT_FALSE(SameIgnoringAsciiCase("abc", "ab"));
    // '[' and '{' lie 32 apart like a case pair, but neither is a letter, so they stay different.
    EXPECT_FALSE(SameIgnoringAsciiCase("[", "{"));
}

} // namespace
} // namespace kestrelite
