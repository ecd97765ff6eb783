/*
 * Tests two text helpers. ReplaceAll swaps every exact-case occurrence of a token from left to
 * right, without rescanning what it inserted or what a removal joins. FindNoCase finds a needle
 * from a start position ignoring the case of letters, and gives npos when the needle is absent or
 * longer than the text, or when the start lies past the end.
 */
#include "profile/TextReplace.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(ReplaceAll, ReplacesEveryOccurrenceWithoutRescanningInsertedText) {
    struct Case {
        std::string text, token, value, expected;
    };
    const std::vector<Case> cases = {
        {"a %x b %x", "%x", "1", "a 1 b 1"},
        {"%x%x", "%x", "%x%x", "%x%x%x%x"}, // the inserted tokens stay
        {"%%xx", "%x", "", "%x"},           // what the removal joins is not scanned again
        {"none here", "%x", "1", "none here"},
        {"", "%x", "1", ""},
        {"%X", "%x", "1", "%X"}, // case-sensitive
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text + " / " + c.token);
        std::string text = c.text;
        ReplaceAll(text, c.token, c.value);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(FindNoCase, IgnoresTheCaseOfLettersOnly) {
    EXPECT_EQ(FindNoCase("xx<BoDy bgcolor", "<body "), 2u);
    // Starting at 1 skips the match at 0 and finds the upper-case one at 6.
    EXPECT_EQ(FindNoCase("<body <BODY ", "<body ", 1), 6u);
    EXPECT_EQ(FindNoCase("<body>", "<body "), std::string::npos);
    EXPECT_EQ(FindNoCase("ab", "abc"), std::string::npos);
    EXPECT_EQ(FindNoCase("abc", "c", 5), std::string::npos);
}

} // namespace
} // namespace kestrelite
