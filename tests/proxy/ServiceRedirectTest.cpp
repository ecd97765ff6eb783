// Reading where a messenger server sends the client next: the text of TLV 5, and the three kinds of frames that
// carry it, well formed or not.

#include "proxy/ServiceRedirect.h"

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "support/FlapFrames.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::FlapFrame;
using test::Tlv;

// In the accepted cases a missing port defaults to 5190. A port must be 1 to 65535, written as
// plain digits with no sign, so "05191" passes but "000005191", "h:0" and "h:65536" fail. A host
// of 255 letters passes and one of 256 fails. Blanks, a second colon, brackets, control bytes, a
// NUL byte and non-ASCII bytes anywhere reject the whole text.
TEST(ParseServiceAddress, ReadsAHostWithOrWithoutItsPort) {
    const struct {
        std::string text;
        std::optional<ServiceAddress> expected;
    } cases[] = {
        {"bos.example.com:5191", ServiceAddress{"bos.example.com", 5191}},
        {"127.0.0.1:5191", ServiceAddress{"127.0.0.1", 5191}},
        {"bos.example.com", ServiceAddress{"bos.example.com", 5190}},
        {"Host_1-a", ServiceAddress{"Host_1-a", 5190}},
        {"h:1", ServiceAddress{"h", 1}},
        {"h:65535", ServiceAddress{"h", 65535}},
        {"h:05191", ServiceAddress{"h", 5191}},
        {std::string(255, 'a'), ServiceAddress{std::string(255, 'a'), 5190}},
        // not a host and an optional port in plain text
        {"", std::nullopt},
        {":5191", std::nullopt},
        {"h:", std::nullopt},
        {"h:0", std::nullopt},
        {"h:65536", std::nullopt},
        {"h:000005191", std::nullopt},
        {"h:+5191", std::nullopt},
        {"h:5191 ", std::nullopt},
        {" h:5191", std::nullopt},
        {"h:51:91", std::nullopt},
        {"[::1]:5191", std::nullopt},
        {"h\n:5191", std::nullopt},
        {"h\0:5191"s, std::nullopt},
        {"bös.example", std::nullopt},
        {std::string(256, 'a'), std::nullopt},
    };
    // Expects the parser to give std::nullopt for the rejected texts, never a partial host or
    // port.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseServiceAddress(c.text), c.expected);
    }
}

// A SNAC: family, subtype, flags, request id, then its data.
std::string Snac(std::uint16_t family, std::uint16_t subtype, std::string_view data, std::uint16_t flags = 0) {
    // The header is ten bytes: family, subtype and flags as big-endian words, then a fixed request
    // id of 7. With flags 0x8000 the data starts with a length word and that many extra bytes. In
    // the second case below, 0x0006 skips the six-byte Tlv(1, "\x00\x02") before TLV 5.
    return test::BigEndianWord(family) + test::BigEndianWord(subtype) + test::BigEndianWord(flags) +
           "\x00\x00\x00\x07"s + std::string(data);
}

// A 256-byte TLV 6 follows TLV 5 in most answers. Its length word is 0x0100, so reading only the
// low byte would misplace everything after it.
const std::string Cookie = Tlv(6, std::string(256, '\xC5'));

// Three frame kinds carry TLV 5: a channel-2 SNAC 0x17/0x03, a channel-4 frame of bare TLVs, and a
// channel-2 SNAC 0x01/0x05. When TLV 5 appears twice, the first one wins.
TEST(FindAnnouncedService, ReadsTheNextServiceFromEachKindOfAnswer) {
    const struct {
        const char* name;
        std::string frame;
        ServiceAddress expected;
    } cases[] = {
        {"MD5 login answer",
         FlapFrame(2, 9, Snac(0x17, 0x03, Tlv(1, "user") + Tlv(5, "127.0.0.1:5191") + Cookie)),
         {"127.0.0.1", 5191}},
        {"MD5 login answer with extra SNAC data",
         FlapFrame(2, 9, Snac(0x17, 0x03, "\x00\x06"s + Tlv(1, "\x00\x02"s) + Tlv(5, "bos.example:5191"), 0x8000)),
         {"bos.example", 5191}},
        {"older login's channel-4 frame",
         FlapFrame(4, 3, Tlv(1, "user") + Tlv(5, "bos.example") + Cookie),
         {"bos.example", 5190}},
        {"service redirect",
         FlapFrame(2, 40, Snac(0x01, 0x05, Tlv(0x0D, "\x00\x0E"s) + Tlv(5, "localhost:5192") + Cookie)),
         {"localhost", 5192}},
        {"the first TLV 5 of two", FlapFrame(4, 3, Tlv(5, "first:5191") + Tlv(5, "second:5192")), {"first", 5191}},
    };
    // Compares against a plain ServiceAddress, so each case must also produce a value, not
    // std::nullopt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindAnnouncedService(c.frame), c.expected);
    }
}

// Most cases mangle one well-formed login answer, so each differs from a good frame in a single
// way. The FLAP header is six bytes, and the frame must be exactly as long as its header says,
// neither shorter nor longer. A wrong channel or SNAC, a cut SNAC header, or extra SNAC data
// longer than the frame all reject. So does "\x00\x06\x01\x00": a TLV 6 claiming 256 bytes with
// none present, after a valid TLV 5.
TEST(FindAnnouncedService, IgnoresOtherFramesAndFramesNotWellFormed) {
    const std::string answer = Tlv(1, "user") + Tlv(5, "127.0.0.1:5191") + Cookie;
    const std::string frame = FlapFrame(2, 9, Snac(0x17, 0x03, answer));
    const struct {
        const char* name;
        std::string frame;
    } cases[] = {
        {"empty", ""},
        {"header alone", frame.substr(0, 6)},
        {"one byte short", frame.substr(0, frame.size() - 1)},
        {"one byte more than its length", frame + "x"},
        {"no start marker", "+" + frame.substr(1)},
        {"channel 1", FlapFrame(1, 9, answer)},
        {"channel 4 without TLVs", FlapFrame(4, 9, "")},
        {"login request, not its answer", FlapFrame(2, 9, Snac(0x17, 0x02, answer))},
        {"family 0x0117", FlapFrame(2, 9, Snac(0x0117, 0x03, answer))},
        {"redirect request", FlapFrame(2, 9, Snac(0x01, 0x04, answer))},
        {"SNAC header cut", FlapFrame(2, 9, Snac(0x17, 0x03, "").substr(0, 9))},
        {"extra SNAC data longer than the frame", FlapFrame(2, 9, Snac(0x17, 0x03, "\x01\x00"s + answer, 0x8000))},
        {"login answer without TLV 5", FlapFrame(2, 9, Snac(0x17, 0x03, Tlv(1, "user") + Tlv(8, "\x00\x05"s)))},
        {"TLV 5 cut", FlapFrame(2, 9, Snac(0x17, 0x03, Tlv(5, "127.0.0.1:5191").substr(0, 10)))},
        {"a TLV after TLV 5 runs past the end", FlapFrame(2, 9, Snac(0x17, 0x03, answer + "\x00\x06\x01\x00"s))},
        {"a stray byte after the TLVs", FlapFrame(4, 9, answer + "x")},
        {"TLV 5 with a blank", FlapFrame(4, 9, Tlv(5, "127.0.0.1: 5191"))},
        {"TLV 5 with a port out of range", FlapFrame(4, 9, Tlv(5, "127.0.0.1:70000"))},
        {"TLV 5 empty", FlapFrame(4, 9, Tlv(5, ""))},
        {"TLV 5 binary", FlapFrame(4, 9, Tlv(5, "\x7F\x00\x00\x01"s))},
    };
    // Even when TLV 5 itself reads well, any structural fault elsewhere in the frame must make the
    // result std::nullopt.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FindAnnouncedService(c.frame), std::nullopt);
    }
}

} // namespace
} // namespace kestrelite
