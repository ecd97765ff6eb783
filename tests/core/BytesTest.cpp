/*
 * Tests the Bytes helpers: 16-bit big-endian words that throw BinaryError outside their range,
 * length-prefixed values and type-length-value records built from them, a search for a record by
 * type, a three-byte number, and two parsers that turn space-separated text into bytes. Failures
 * show up either as a BinaryError or, for FindTlv and TripleToNumber, as an empty or zero result.
 */
#include "core/Bytes.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

// Lets bytes above 0x7F be written as plain numbers. Each value is narrowed to a char, so 0xFF
// gives the byte FF.
Bytes B(std::initializer_list<int> bytes) {
    Bytes out;
    for (const int b : bytes) {
        out.push_back(static_cast<char>(b));
    }
    return out;
}

// 5190 is 20 * 256 + 70, which is 0x1446, so the bytes come out as 14 46.
TEST(WordToBytes, GivesHighThenLowByte) {
    const struct {
        std::int32_t value;
        Bytes expected;
    } cases[] = {
        {0, B({0x00, 0x00})},   {1, B({0x00, 0x01})},    {255, B({0x00, 0xFF})},
        {256, B({0x01, 0x00})}, {5190, B({0x14, 0x46})}, {65535, B({0xFF, 0xFF})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(WordToBytes(c.value), c.expected);
    }
}

// The argument is an int32, but only 0 to 65535 fit in the two bytes, so negatives and anything
// above fail.
TEST(WordToBytes, FailsOutsideSixteenBits) {
    for (const std::int32_t value : {-1, -255, -256, 65536, 70000, INT32_MIN, INT32_MAX}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(WordToBytes(value), BinaryError);
    }
}

// The bytes are read unsigned, so 80 00 gives 32768 rather than a negative value. For 00 0A 99 98,
// only the first two bytes count, giving 10.
TEST(BytesToWord, ReadsTwoBytesUnsignedAndIgnoresTheRest) {
    const struct {
        Bytes input;
        std::int32_t expected;
    } cases[] = {
        {B({0x14, 0x46}), 5190},  {B({0xFF, 0xFF}), 65535},          {B({0x00, 0x00}), 0},
        {B({0x80, 0x00}), 32768}, {B({0x00, 0x0A, 0x99, 0x98}), 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(BytesToWord(c.input), c.expected);
    }
}

TEST(BytesToWord, FailsOnFewerThanTwoBytes) {
    EXPECT_THROW(BytesToWord(B({0x14})), BinaryError);
    EXPECT_THROW(BytesToWord(""), BinaryError);
}

TEST(ShortToBytes, GivesTwoBytesOfNonNegativeValues) {
    EXPECT_EQ(ShortToBytes(0), B({0x00, 0x00}));
    EXPECT_EQ(ShortToBytes(1), B({0x00, 0x01}));
    EXPECT_EQ(ShortToBytes(2), B({0x00, 0x02}));
    EXPECT_EQ(ShortToBytes(0x1234), B({0x12, 0x34}));
    EXPECT_EQ(ShortToBytes(32767), B({0x7F, 0xFF}));
}

// The argument is an int16, so the accepted range is 0 to 32767.
TEST(ShortToBytes, FailsOnNegativeValues) {
    for (const std::int16_t value : {-1, -256, -32768}) {
        SCOPED_TRACE(value);
        EXPECT_THROW(ShortToBytes(value), BinaryError);
    }
}

// The prefix is a two-byte word, so 65535 bytes is the most allowed: prefix FF FF, 65537 bytes in
// all.
TEST(LengthAndValue, PutsTheLengthInFrontOfTheValue) {
    EXPECT_EQ(LengthAndValue(""), B({0x00, 0x00}));
    EXPECT_EQ(LengthAndValue("abc"), B({0x00, 0x03, 'a', 'b', 'c'}));
    const Bytes longest(65535, 'x');
    const Bytes result = LengthAndValue(longest);
    ASSERT_EQ(result.size(), 65537u);
    EXPECT_EQ(result.substr(0, 2), B({0xFF, 0xFF}));
    EXPECT_EQ(result.substr(2), longest);
}

TEST(LengthAndValue, FailsAboveSixteenBitsOfLength) {
    EXPECT_THROW(LengthAndValue(Bytes(65536, 'x')), BinaryError);
}

// Type word, then length word, then value. A negative type fails as WordToBytes does, and so does
// a value too long for the length word.
TEST(MakeTlv, GivesTypeLengthAndValue) {
    EXPECT_EQ(MakeTlv(1, ""), B({0x00, 0x01, 0x00, 0x00}));
    EXPECT_EQ(MakeTlv(2, B({0x61, 0x62, 0x63})), B({0x00, 0x02, 0x00, 0x03, 0x61, 0x62, 0x63}));
    EXPECT_THROW(MakeTlv(-1, "x"), BinaryError);
    EXPECT_THROW(MakeTlv(1, Bytes(65536, 'x')), BinaryError);
}

// FindTlv searches for the first place the two type bytes occur instead of stepping from record to
// record. It reads the two bytes after them as the length and gives at most that many of the bytes
// that follow. If the length bytes are missing, it gives an empty result.
TEST(FindTlv, TakesTheFirstPlaceTheTypeBytesStand) {
    // TLV of type 1 with value 41 42, then TLV of type 2 with value 43
    const Bytes twoTlvs = B({0x00, 0x01, 0x00, 0x02, 0x41, 0x42, 0x00, 0x02, 0x00, 0x01, 0x43});
    const struct {
        const char* name;
        Bytes input;
        std::int16_t type;
        Bytes expected;
    } cases[] = {
        {"first tlv", twoTlvs, 1, B({0x41, 0x42})},
        // 00 02 stands first at byte 3 (the length of type 1): length 41 42 is read, the 5 bytes left come back
        {"type bytes inside another tlv", twoTlvs, 2, B({0x00, 0x02, 0x00, 0x01, 0x43})},
        {"type absent", twoTlvs, 5, Bytes()},
        {"empty input", Bytes(), 1, Bytes()},
        {"type bytes at the very end", B({0x41, 0x00, 0x07}), 7, Bytes()},
        {"one length byte only", B({0x00, 0x07, 0x00}), 7, Bytes()},
        {"length and no value", B({0x00, 0x07, 0x00, 0x03}), 7, Bytes()},
        {"value shorter than its length", B({0x00, 0x07, 0x00, 0x05, 'a', 'b'}), 7, B({'a', 'b'})},
        {"value longer than its length", B({0x00, 0x07, 0x00, 0x01, 'a', 'b'}), 7, B({'a'})},
        {"length uses both bytes", B({0x00, 0x07, 0x01, 0x00}) + Bytes(300, 'v'), 7, Bytes(256, 'v')},
        {"negative type matches nothing", B({0xFF, 0xFF, 0x00, 0x01, 'a'}), -1, Bytes()},
    };
    // In the "length uses both bytes" case, 01 00 is 256, so 256 of the 300 v bytes come back. In
    // the last case, type -1 matches nothing even though FF FF is present.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindTlv(c.input, c.type), c.expected);
    }
}

// Big-endian: 01 00 00 is 65536. Fewer than three bytes give 0 rather than throwing, and bytes
// after the third are ignored.
TEST(TripleToNumber, ReadsThreeBytesOrGivesZero) {
    const struct {
        Bytes input;
        std::uint32_t expected;
    } cases[] = {
        {B({0x00, 0x80, 0x00}), 32768},
        {B({0x00, 0xFF, 0xFF}), 65535},
        {B({0x01, 0x00, 0x00}), 65536},
        {B({0xFF, 0xFF, 0xFF}), 16777215},
        {B({0x00, 0x00, 0x01, 0x99}), 1},
        {B({0x00, 0x05}), 0},
        {Bytes(), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(TripleToNumber(c.input), c.expected);
    }
}

// Items are hex of any case, one or two digits or with leading zeros, each giving one byte. "00FF"
// gives FF.
TEST(HexToBytes, ReadsOneBytePerItem) {
    const struct {
        const char* text;
        Bytes expected;
    } cases[] = {
        {"2A 02 00 00 00 00", B({0x2A, 0x02, 0x00, 0x00, 0x00, 0x00})},
        {"ff Fe 0", B({0xFF, 0xFE, 0x00})},
        {"7", B({0x07})},
        {"00FF", B({0xFF})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(HexToBytes(c.text), c.expected);
    }
}

// Exactly one space must separate items, with none at either end. Each item must be bare hex with
// no prefix or sign and must fit in a byte, so "100" fails.
TEST(HexToBytes, FailsOnEmptyOrBadItems) {
    for (const char* text : {"2A  02", " 2A", "2A ", "", "2G", "100", "0x2A", "-1", "2A\t02"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(HexToBytes(text), BinaryError);
    }
}

// A plain item is decimal. A capital H marks hex, whose digits may be lower case, as in "Hff".
// Leading zeros are allowed, as in "007".
TEST(NumbersToBytes, ReadsDecimalOrCapitalHHexItems) {
    const struct {
        const char* text;
        Bytes expected;
    } cases[] = {
        {"0 2 0 4 0 0 0 0 0 0", B({0x00, 0x02, 0x00, 0x04, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00})},
        {"H2A 2", B({0x2A, 0x02})},
        {"255 H10 0", B({0xFF, 0x10, 0x00})},
        {"Hff", B({0xFF})},
        {"007", B({0x07})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NumbersToBytes(c.text), c.expected);
    }
}

// A lowercase h, a bare H, and values over 255 fail. "2A" fails because, without the H, it is read
// as decimal.
TEST(NumbersToBytes, FailsOnEmptyBadOrOutOfRangeItems) {
    for (const char* text : {"h10", "H", "256", "H100", "1  2", " 1", "", "A", "-1", "+1", "1.5", "2A"}) {
        SCOPED_TRACE(text);
        EXPECT_THROW(NumbersToBytes(text), BinaryError);
    }
}

} // namespace
} // namespace kestrelite
