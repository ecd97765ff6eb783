/*
 * Tests ControlTextTooLong, which gives no value when the text fits and otherwise the refusal
 * message. The size it counts is the escaped one, in which line breaks, tabs and backslashes take
 * two bytes each.
 */
#include "core/ControlTextLimit.h"

#include <string>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

std::string Repeated(const std::string& piece, std::size_t times) {
    std::string text;
    for (std::size_t i = 0; i < times; ++i) {
        text += piece;
    }
    return text;
}

// The limit counts the text as its settext line carries it: 1 MiB less 64 bytes for the verb, id and window.
TEST(ControlTextLimitTest, ATextFitsWhileItsEscapedFormDoes) {
    struct Case {
        const char* name;
        std::string text;
        bool fits;
    };
    const Case cases[] = {
        {"empty", "", true},
        {"plain, at the limit", std::string(1048512, 'x'), true},
        {"plain, one byte over", std::string(1048513, 'x'), false},
        {"line breaks take four bytes each, at the limit", Repeated("\r\n", 262128), true},
        {"line breaks, half a mebibyte but over once escaped", Repeated("\r\n", 262129), false},
        {"a backslash over the limit once escaped", std::string(1048511, 'x') + "\\", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(!ControlTextTooLong(c.text).has_value(), c.fits);
    }
}

TEST(ControlTextLimitTest, TheRefusalSaysTheLimitAndTheTextsSize) {
    // Each "<b>\r\n" is 5 bytes raw and 7 escaped, and the message reports the escaped 300000 * 7
    // = 2100000.
    EXPECT_EQ(ControlTextTooLong(Repeated("<b>\r\n", 300000)),
              "The profile text is too long for the messenger and was not written: it takes 2100000 bytes, and at "
              "most 1048512 bytes (about 1 MiB) can be written, each line break, tab and backslash counting twice.");
}

} // namespace
} // namespace kestrelite
