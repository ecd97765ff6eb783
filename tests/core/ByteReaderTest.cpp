/*
 * Tests ByteReader, a cursor over bytes that reads unsigned numbers of one, two or four bytes in
 * either byte order, takes raw runs of bytes, skips, and starts new readers at an offset with At.
 * The rule running through every test is that a read which does not fit gives zero or an empty
 * string, leaves the position where it was, and puts the reader into a failed state that stays.
 * Every later read then fails too, even one that would fit. The NumberRead table pairs each read
 * with its width, so the same loops check the value, the cursor and a one-byte-short input for all
 * five reads.
 */
#include "core/ByteReader.h"

#include <cstdint>
#include <functional>
#include <string>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

using namespace std::string_literals;

// One number read of each kind, named for the trace.
struct NumberRead {
    const char* name;
    std::function<std::uint32_t(ByteReader&)> read;
    // The bytes the read consumes: the expected Position() after one read from the start, and one
    // more than the length of the too-short input.
    std::int64_t width;
};

const NumberRead ReadU8{"U8", [](ByteReader& r) { return r.U8(); }, 1};
const NumberRead ReadU16be{"U16be", [](ByteReader& r) { return r.U16be(); }, 2};
const NumberRead ReadU16le{"U16le", [](ByteReader& r) { return r.U16le(); }, 2};
const NumberRead ReadU32be{"U32be", [](ByteReader& r) { return r.U32be(); }, 4};
const NumberRead ReadU32le{"U32le", [](ByteReader& r) { return r.U32le(); }, 4};

// Each case holds exactly the read's width in bytes, so Left() must end at 0. For example, bytes
// 12 34 read as U16be give 0x12 * 256 + 0x34 = 4660, and read as U16le give 0x34 * 256 + 0x12 =
// 13330.
TEST(ByteReader, ReadsEachNumberInItsByteOrder) {
    const struct {
        const NumberRead& read;
        std::string bytes;
        std::uint32_t expected;
    } cases[] = {
        {ReadU8, "\x00"s, 0},
        {ReadU8, "\xAB"s, 171},
        {ReadU8, "\xFF"s, 255},
        {ReadU16be, "\x12\x34"s, 4660},
        {ReadU16le, "\x12\x34"s, 13330},
        {ReadU16be, "\xFF\x80"s, 65408},
        {ReadU16le, "\xFF\x80"s, 33023},
        {ReadU16be, "\x14\x46"s, 5190},
        {ReadU16le, "\x46\x14"s, 5190},
        {ReadU32be, "\x12\x34\x56\x78"s, 305419896},
        {ReadU32le, "\x12\x34\x56\x78"s, 2018915346},
        {ReadU32be, "\xFF\xFE\xFD\xFC"s, 4294901244},
        {ReadU32le, "\xFF\xFE\xFD\xFC"s, 4244504319},
        {ReadU32be, "\x00\x00\x01\x00"s, 256},
        {ReadU32le, "\x00\x01\x00\x00"s, 256},
        {ReadU32le, "\xFF\xFF\xFF\xFF"s, 4294967295},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.read.name) + " of " + std::to_string(c.bytes.size()) + " bytes");
        ByteReader reader(c.bytes);
        EXPECT_EQ(c.read.read(reader), c.expected);
        EXPECT_TRUE(reader.Ok());
        EXPECT_EQ(reader.Position(), c.read.width);
        EXPECT_EQ(reader.Left(), 0);
    }
}

TEST(ByteReader, ReadsMixedFieldsStraightThrough) {
    const std::string bytes = "\x07"s             // one byte: 7
                              "\x01\x02"s         // big-endian: 258
                              "\x01\x02"s         // little-endian: 513
                              "\x00\x01\x00\x00"s // big-endian: 65536
                              "\x00\x00\x01\x00"s // little-endian: 65536
                              "tail"s;            // four bytes taken as they are
    ByteReader reader(bytes);
    EXPECT_EQ(reader.U8(), 7);
    EXPECT_EQ(reader.U16be(), 258);
    EXPECT_EQ(reader.U16le(), 513);
    EXPECT_EQ(reader.U32be(), 65536u);
    EXPECT_EQ(reader.U32le(), 65536u);
    // 1 + 2 + 2 + 4 + 4 bytes of numbers put the cursor at 13, leaving the four bytes of "tail".
    EXPECT_EQ(reader.Position(), 13);
    EXPECT_EQ(reader.Left(), 4);
    EXPECT_EQ(reader.Take(4), "tail");
    EXPECT_TRUE(reader.Ok());
}

TEST(ByteReader, ReadsBigEndianAndStaysFailedAfterRunningOut) {
    const std::string bytes = "\x01\x14\x46\xAA"s;
    ByteReader reader(bytes);
    EXPECT_EQ(reader.U8(), 1);
    EXPECT_EQ(reader.U16be(), 5190);
    EXPECT_EQ(reader.U16be(), 0); // one byte left: fails without taking it
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(reader.U8(), 0); // failed for good even though a byte is there
    // Neither failed read moved the cursor, so it stays after the 01 and 14 46 read first.
    EXPECT_EQ(reader.Position(), 3);
    ByteReader taker("abc");
    EXPECT_EQ(taker.Take(2), "ab");
    // One byte is left, and Take is all or nothing, so it gives nothing rather than "c".
    EXPECT_EQ(taker.Take(2), "");
    EXPECT_FALSE(taker.Ok());
}

TEST(ByteReader, EachReadTooShortGivesZeroAndEveryLaterReadFails) {
    const NumberRead* const reads[] = {&ReadU8, &ReadU16be, &ReadU16le, &ReadU32be, &ReadU32le};
    for (const NumberRead* read : reads) {
        SCOPED_TRACE(read->name);
        // one byte fewer than the read needs, all of them nonzero so a partial number would show
        const std::string bytes(static_cast<std::size_t>(read->width - 1), '\xFF');
        ByteReader reader(bytes);
        EXPECT_EQ(read->read(reader), 0u);
        EXPECT_FALSE(reader.Ok());
        EXPECT_EQ(reader.Position(), 0);
        // On a fresh reader over these bytes both calls would succeed. Here they give nothing,
        // because the earlier failure sticks.
        EXPECT_EQ(reader.Take(0), "");
        EXPECT_EQ(reader.TakeUpTo(1), "");
        EXPECT_FALSE(reader.Ok());
        EXPECT_EQ(reader.Position(), 0);
    }
}

TEST(ByteReader, AtPositionsANewReaderAndLeavesThisOneWhereItWas) {
    const std::string bytes = "\x00\x00\x34\x12\x78\x56\x34\x12"s;
    const ByteReader whole(bytes);
    // At works on a const reader and returns a separate reader. From offset 2, bytes 34 12 give
    // 0x1234 = 4660 and 78 56 34 12 give 0x12345678 = 305419896.
    ByteReader at = whole.At(2);
    EXPECT_TRUE(at.Ok());
    EXPECT_EQ(at.Position(), 2);
    EXPECT_EQ(at.U16le(), 4660);
    EXPECT_EQ(at.U32le(), 305419896u);
    EXPECT_TRUE(at.Ok());
    EXPECT_EQ(whole.Position(), 0);
    EXPECT_EQ(whole.Left(), 8);
}

// An offset equal to the size is allowed and leaves nothing to read. Anything past it or below
// zero, including both int64 extremes, gives a reader that is failed from the start.
TEST(ByteReader, AtOutsideTheBytesStartsFailed) {
    const std::string bytes = "abcd";
    const struct {
        std::int64_t offset;
        bool ok;
        std::string rest; // what TakeUpTo(10) gives from there
    } cases[] = {
        {0, true, "abcd"}, {3, true, "d"},  {4, true, ""}, // at the end: nothing left, but not failed
        {5, false, ""},    {-1, false, ""}, {INT64_MIN, false, ""}, {INT64_MAX, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.offset);
        ByteReader at = ByteReader(bytes).At(c.offset);
        EXPECT_EQ(at.Ok(), c.ok);
        EXPECT_EQ(at.TakeUpTo(10), c.rest);
        EXPECT_EQ(at.Ok(), c.ok);
    }
    // Starting at the end is not a failure until something is read there.
    ByteReader atEnd = ByteReader(bytes).At(4);
    EXPECT_EQ(atEnd.U8(), 0);
    EXPECT_FALSE(atEnd.Ok());
}

// A failed reader passes its failure on, even to a new reader at offset 0, which would be in
// range.
TEST(ByteReader, AtFromAFailedReaderIsFailed) {
    ByteReader reader("ab");
    reader.U32be();
    ASSERT_FALSE(reader.Ok());
    ByteReader at = reader.At(0);
    EXPECT_FALSE(at.Ok());
    EXPECT_EQ(at.U8(), 0);
}

// After Skip(1), three bytes "bcd" are left. Take(4), a negative count or either extreme fails and
// keeps the position at 1.
TEST(ByteReader, TakeGivesExactlyNBytesOrFails) {
    const struct {
        std::int64_t n;
        std::string taken;
        bool ok;
        std::int64_t position;
    } cases[] = {
        {0, "", true, 1},   {1, "b", true, 2},         {3, "bcd", true, 4},       {4, "", false, 1},
        {-1, "", false, 1}, {INT64_MIN, "", false, 1}, {INT64_MAX, "", false, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        ByteReader reader("abcd");
        reader.Skip(1);
        EXPECT_EQ(reader.Take(c.n), c.taken);
        EXPECT_EQ(reader.Ok(), c.ok);
        EXPECT_EQ(reader.Position(), c.position);
    }
}

// TakeUpTo cuts the count to what is left and never fails on its own. A negative count gives
// nothing and leaves the cursor at 1.
TEST(ByteReader, TakeUpToCutsAtTheEndWithoutFailing) {
    const struct {
        std::int64_t n;
        std::string taken;
        std::int64_t position;
    } cases[] = {
        {0, "", 1}, {2, "bc", 3}, {3, "bcd", 4}, {4, "bcd", 4}, {INT64_MAX, "bcd", 4}, {-1, "", 1}, {INT64_MIN, "", 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.n);
        ByteReader reader("abcd");
        reader.Skip(1);
        EXPECT_EQ(reader.TakeUpTo(c.n), c.taken);
        EXPECT_TRUE(reader.Ok());
        EXPECT_EQ(reader.Position(), c.position);
    }
}

// Skipping 3 leaves 04 05, which reads as 4 * 256 + 5 = 1029. That puts the cursor at 5, the end,
// so the next Skip(1) fails without moving it.
TEST(ByteReader, SkipPassesOverBytesAndFailsAsTakeDoes) {
    const std::string bytes = "\x01\x02\x03\x04\x05"s;
    ByteReader reader(bytes);
    reader.Skip(0);
    reader.Skip(3);
    EXPECT_EQ(reader.U16be(), 1029);
    reader.Skip(1);
    EXPECT_FALSE(reader.Ok());
    EXPECT_EQ(reader.Position(), 5);
    ByteReader negative("abc");
    negative.Skip(-1);
    EXPECT_FALSE(negative.Ok());
    EXPECT_EQ(negative.Position(), 0);
}

// With no bytes, taking zero still succeeds, but any number read fails.
TEST(ByteReader, EmptyBytesReadNothing) {
    ByteReader reader(std::string_view{});
    EXPECT_EQ(reader.Left(), 0);
    EXPECT_EQ(reader.Take(0), "");
    EXPECT_TRUE(reader.Ok());
    EXPECT_EQ(reader.U8(), 0);
    EXPECT_FALSE(reader.Ok());
}

} // namespace
} // namespace kestrelite
