/*
 * Table-driven tests fix the rules of the text parsers: Split cuts a text at a separator string,
 * ParseWholeNumber reads one signed decimal 64-bit number, ParseInteger narrows it to a smaller
 * signed type and ParsePort reads an unsigned port. Each row runs under SCOPED_TRACE so a failure
 * names its input, and ::testing::PrintToString is used where inputs hold control bytes or NUL, so
 * the trace shows them escaped.
 */
#include "core/Numbers.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/Split.h"

namespace kestrelite {
namespace {

TEST(Split, CutsAtCrLfPairsOnly) {
    struct Case {
        std::string text;
        std::vector<std::string> lines;
    };
    // A text always gives one more piece than it has separators, so an empty text is one empty
    // piece and "\r\n\r\n" is three; the last row is built with an explicit length of 6 so its NUL
    // byte stays in the string and must not end it.
    const Case cases[] = {
        {"", {""}},
        {"a", {"a"}},
        {"a\r\nb", {"a", "b"}},
        {"a\r\n", {"a", ""}},
        {"\r\n\r\n", {"", "", ""}},
        {"a\nb\n", {"a\nb\n"}},     // LF alone does not end a line
        {"a\rb\r\n", {"a\rb", ""}}, // nor does CR alone
        {"a\r\r\nb", {"a\r", "b"}}, // the CR before the pair stays in its line
        {"a\r\n\nb", {"a", "\nb"}}, // and so does an LF after it
        {std::string("a\0b\r\nc", 6), {std::string("a\0b", 3), "c"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::PrintToString(c.text));
        const auto pieces = Split(c.text, "\r\n");
        EXPECT_EQ(std::vector<std::string>(pieces.begin(), pieces.end()), c.lines);
    }
}

TEST(ParseWholeNumber, ReadsDecimalNumbersWithBlanksAround) {
    struct Case {
        std::string text;
        std::int64_t value;
    };
    // Only spaces and tabs count as blanks around the number; one leading sign, leading zeros and
    // "-0" are allowed, and both ends of the int64 range must parse exactly.
    const Case cases[] = {
        {"0", 0},
        {"42", 42},
        {"  42  ", 42},
        {"\t-7\t", -7},
        {"+5", 5},
        {"-0", 0},
        {"007", 7},
        {"16711680", 16711680},
        {"9223372036854775807", INT64_MAX},
        {"-9223372036854775808", INT64_MIN},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseWholeNumber(c.text), std::optional<std::int64_t>(c.value));
    }
}

// Refusals cover a sign with no digits, two signs, a blank between sign and digit, exponent, hex
// and grouped forms, CR or LF around the digits, and values one past either end of the int64
// range.
TEST(ParseWholeNumber, RefusesAnythingButOneWholeNumber) {
    const std::string cases[] = {
        "",
        "   ",
        "abc",
        "1.5",
        "1,000",
        "1 2",
        "--1",
        "+-1",
        "-+1",
        "- 1",
        "+",
        "-",
        "1e3",
        "0x10",
        "12a",
        "a12",
        "1\n",
        "\n1",
        "1\r",
        "9223372036854775808",
        "-9223372036854775809",
        "99999999999999999999999",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(ParseWholeNumber(text), std::nullopt);
    }
}

// For each width the exact minimum and maximum parse, and one beyond either end gives nullopt
// rather than a wrapped value.
TEST(ParseInteger, RefusesNumbersOutsideTheFieldType) {
    EXPECT_EQ(ParseInteger<std::int16_t>("32767"), std::optional<std::int16_t>(32767));
    EXPECT_EQ(ParseInteger<std::int16_t>("-32768"), std::optional<std::int16_t>(-32768));
    EXPECT_EQ(ParseInteger<std::int16_t>("32768"), std::nullopt);
    EXPECT_EQ(ParseInteger<std::int16_t>("-32769"), std::nullopt);
    EXPECT_EQ(ParseInteger<std::int32_t>("2147483647"), std::optional<std::int32_t>(2147483647));
    EXPECT_EQ(ParseInteger<std::int32_t>("-2147483648"), std::optional<std::int32_t>(INT32_MIN));
    EXPECT_EQ(ParseInteger<std::int32_t>("2147483648"), std::nullopt);
    EXPECT_EQ(ParseInteger<std::int32_t>("x"), std::nullopt);
}

// Unlike ParseWholeNumber, a port takes no sign, not even "+", and 0 is refused; leading zeros
// still read, so "0080" is 80, and the full-width digit shows only ASCII digits count.
TEST(ParsePort, AcceptsOneTo65535WithBlanksAround) {
    const struct {
        const char* text;
        std::optional<std::uint16_t> expected;
    } cases[] = {
        {"1080", 1080},
        {"1", 1},
        {"65535", 65535},
        {" 5190 ", 5190},
        {"\t443\t", 443},
        {"0080", 80},
        {"0", std::nullopt},
        {"65536", std::nullopt},
        {"99999999999", std::nullopt},
        {"", std::nullopt},
        {"   ", std::nullopt},
        {"-1", std::nullopt},
        {"+80", std::nullopt},
        {"80a", std::nullopt},
        {"8 0", std::nullopt},
        {"0x50", std::nullopt},
        {"１", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParsePort(c.text), c.expected);
    }
}

} // namespace
} // namespace kestrelite
