/*
 * Tests two parsers that act on bytes held in a buffer. ParseSocks4Request reads a SOCKS4 or
 * SOCKS4a CONNECT request, with a bound on the user id and host name lengths. It returns a result,
 * the bytes used, the port, the address and any host name. IsPrintableHostName screens a host name
 * byte by byte. CutFlap looks only at the first six bytes and the count waiting, and says whether
 * a whole frame is there, the stream is raw, or more is needed. StreamCutter drives CutFlap over
 * chunked input the way the proxy does.
 */
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "proxy/FlapCut.h"
#include "proxy/Socks4Request.h"
#include "support/FlapFrames.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::FlapFrame;

// 04 01 14 46 C0 A8 00 01 then user id "abc" and its zero byte
const std::string ConnectRequest = "\x04\x01"         // version 4, CONNECT
                                   "\x14\x46"         // port 5190
                                   "\xC0\xA8\x00\x01" // 192.168.0.1
                                   "abc\0"s;          // user id, zero byte

TEST(Socks4Request, ReadsACompleteConnectRequest) {
    const Socks4Request request = ParseSocks4Request(ConnectRequest, 255);
    ASSERT_EQ(request.result, Socks4Request::Result::Complete);
    // 12 is the 8 fixed bytes plus "abc" and its zero byte.
    EXPECT_EQ(request.size, 12);
    EXPECT_EQ(request.destPort, 5190);
    EXPECT_EQ(request.destHost, "192.168.0.1");
    // destBytes keep the six port and address bytes exactly as received, high byte first.
    EXPECT_EQ(request.destBytes, "\x14\x46\xC0\xA8\x00\x01"s);
}

TEST(Socks4Request, BytesBehindTheRequestAreNotPartOfIt) {
    // The size stops at the user id's zero byte, so the bytes behind it are left for the caller to
    // relay.
    const Socks4Request request = ParseSocks4Request(ConnectRequest + "GET / HTTP/1.0\r\n", 255);
    ASSERT_EQ(request.result, Socks4Request::Result::Complete);
    EXPECT_EQ(request.size, 12);
}

TEST(Socks4Request, EveryProperPrefixNeedsMore) {
    // Each n from 0 to 11, the empty buffer included, must wait rather than end early or be
    // refused.
    for (std::size_t n = 0; n < ConnectRequest.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ParseSocks4Request(ConnectRequest.substr(0, n), 255).result, Socks4Request::Result::NeedMore);
    }
}

TEST(Socks4Request, ReadsHighPortsAndAddressesUnsigned) {
    // Port bytes FF FE read as 65534, and FF reads as 255 rather than a negative value. The user
    // id is empty, so the size is 8 plus the zero byte, giving 9.
    const std::string request = "\x04\x01\xFF\xFE\xFF\x00\x0A\xFE\0"s;
    const Socks4Request parsed = ParseSocks4Request(request, 255);
    ASSERT_EQ(parsed.result, Socks4Request::Result::Complete);
    EXPECT_EQ(parsed.destPort, 65534);
    EXPECT_EQ(parsed.destHost, "255.0.10.254");
    EXPECT_EQ(parsed.size, 9);
}

// A version other than 4, or a command other than 1, is refused as soon as that byte is in, even
// when it is the only byte.
TEST(Socks4Request, OtherRequestsAreNotConnect) {
    const struct {
        const char* name;
        std::string bytes;
    } cases[] = {
        {"socks5 greeting", "\x05\x01\x00"s},
        {"socks5 first byte alone", "\x05"s},
        {"bind", "\x04\x02\x00\x50\x7F\x00\x00\x01\0"s},
        {"bind command alone", "\x04\x02"s},
        {"text", "GET / HTTP/1.0\r\n"s},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ParseSocks4Request(c.bytes, 255).result, Socks4Request::Result::NotConnect);
    }
}

// With a bound of 255, a 255-byte user id may still end, so it waits. A 256th byte with no zero
// byte yet is refused at once rather than waited on.
TEST(Socks4Request, UserIdIsBounded) {
    const std::string head = "\x04\x01\x00\x50\x7F\x00\x00\x01"s;
    EXPECT_EQ(ParseSocks4Request(head + std::string(255, 'u') + '\0', 255).result, Socks4Request::Result::Complete);
    EXPECT_EQ(ParseSocks4Request(head + std::string(255, 'u'), 255).result, Socks4Request::Result::NeedMore);
    EXPECT_EQ(ParseSocks4Request(head + std::string(256, 'u'), 255).result, Socks4Request::Result::UserIdTooLong);
    EXPECT_EQ(ParseSocks4Request(head + std::string(256, 'u') + '\0', 255).result,
              Socks4Request::Result::UserIdTooLong);
}

// 04 01 00 50 00 00 00 01 then user id "u", its zero byte, host name "localhost" and its zero byte
const std::string NamedRequest = "\x04\x01"         // version 4, CONNECT
                                 "\x00\x50"         // port 80
                                 "\x00\x00\x00\x01" // 0.0.0.1: a host name follows
                                 "u\0"              // user id, zero byte
                                 "localhost\0"s;    // host name, zero byte

// An address 0.0.0.x with x nonzero marks a host name after the user id. Sizes: 8 + "u\0" +
// "localhost\0" = 20, 8 + 1 + 12 = 21 for the empty user id, and 8 + 2 + 256 = 266 for the longest
// name. Other addresses stop at the user id, so their size is 10 even with a name behind it.
TEST(Socks4Request, ReadsTheHostNameOfASocks4aRequest) {
    const std::string head = "\x04\x01\x00\x50"s; // version 4, CONNECT, port 80
    const struct {
        const char* name;
        std::string bytes;
        Socks4Request::Result result;
        std::int64_t size;
        bool byName;
        std::string hostName;
    } cases[] = {
        {"name after the user id", NamedRequest, Socks4Request::Result::Complete, 20, true, "localhost"},
        {"bytes behind the name", NamedRequest + "GET /", Socks4Request::Result::Complete, 20, true, "localhost"},
        {"empty user id", head + "\x00\x00\x00\x07"s + "\0example.org\0"s, Socks4Request::Result::Complete, 21, true,
         "example.org"},
        {"empty name", head + "\x00\x00\x00\x01"s + "u\0\0"s, Socks4Request::Result::Complete, 11, true, ""},
        {"last address of the range", head + "\x00\x00\x00\xFF"s + "u\0h\0"s, Socks4Request::Result::Complete, 12, true,
         "h"},
        {"name without its zero byte", head + "\x00\x00\x00\x01"s + "u\0localhost"s, Socks4Request::Result::NeedMore, 0,
         false, ""},
        {"user id without its zero byte", head + "\x00\x00\x00\x01"s + "u"s, Socks4Request::Result::NeedMore, 0, false,
         ""},
        {"longest name", head + "\x00\x00\x00\x01"s + "u\0"s + std::string(255, 'n') + '\0',
         Socks4Request::Result::Complete, 266, true, std::string(255, 'n')},
        {"longest name, zero byte not in yet", head + "\x00\x00\x00\x01"s + "u\0"s + std::string(255, 'n'),
         Socks4Request::Result::NeedMore, 0, false, ""},
        {"name one byte too long", head + "\x00\x00\x00\x01"s + "u\0"s + std::string(256, 'n'),
         Socks4Request::Result::HostNameTooLong, 0, false, ""},
        {"name one byte too long with its zero byte",
         head + "\x00\x00\x00\x01"s + "u\0"s + std::string(256, 'n') + '\0', Socks4Request::Result::HostNameTooLong, 0,
         false, ""},
        {"0.0.0.0 is a plain request", head + "\x00\x00\x00\x00"s + "u\0localhost\0"s, Socks4Request::Result::Complete,
         10, false, ""},
        {"0.0.1.0 is a plain request", head + "\x00\x00\x01\x00"s + "u\0localhost\0"s, Socks4Request::Result::Complete,
         10, false, ""},
        {"1.0.0.1 is a plain request", head + "\x01\x00\x00\x01"s + "u\0"s, Socks4Request::Result::Complete, 10, false,
         ""},
        {"overlong user id before a name", head + "\x00\x00\x00\x01"s + std::string(256, 'u') + "\0h\0"s,
         Socks4Request::Result::UserIdTooLong, 0, false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Any result other than Complete reports size 0, byName false and an empty name.
        const Socks4Request request = ParseSocks4Request(c.bytes, 255);
        EXPECT_EQ(request.result, c.result);
        EXPECT_EQ(request.size, c.size);
        EXPECT_EQ(request.byName, c.byName);
        EXPECT_EQ(request.hostName, c.hostName);
    }
}

// Space, the control bytes below it and 0x7F fail. Bytes above 0x7F pass, and so does the empty
// name.
TEST(Socks4Request, HostNamesWithControlCharactersOrBlanksAreNotPrintable) {
    const struct {
        std::string name;
        bool printable;
    } cases[] = {
        {"server.example", true},
        {"xn--bcher-kva.example", true},
        {"under_score-and.digits9", true},
        {"caf\xC3\xA9.example", true}, // UTF-8 bytes are left to the lookup
        {"", true},                    // left to the lookup, which finds nothing
        {"a b", false},
        {"line\nbreak", false},
        {"carriage\rreturn", false},
        {"tab\there", false},
        {"escape\x1B[2J", false},
        {"delete\x7F", false},
        {"\x01", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsPrintableHostName(c.name), c.printable);
    }
}

TEST(Socks4Request, ASocks4aRequestKeepsItsPortAndAddressBytes) {
    const Socks4Request request = ParseSocks4Request(NamedRequest, 255);
    ASSERT_EQ(request.result, Socks4Request::Result::Complete);
    EXPECT_EQ(request.destPort, 80);
    EXPECT_EQ(request.destAddress, 0x00000001u);
    EXPECT_EQ(request.destHost, "0.0.0.1");
    EXPECT_EQ(request.destBytes, "\x00\x50\x00\x00\x00\x01"s);
}

// Prefixes cut inside the user id or inside the host name both wait. None is taken as a plain
// request that ends at the first zero byte.
TEST(Socks4Request, EveryProperPrefixOfASocks4aRequestNeedsMore) {
    for (std::size_t n = 0; n < NamedRequest.size(); ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ(ParseSocks4Request(NamedRequest.substr(0, n), 255).result, Socks4Request::Result::NeedMore);
    }
}

// Feeds a stream to the cutter the way the proxy does: everything received so far waits, the cutter sees the
// first six bytes and the count, and each whole frame or raw run is taken out.
struct StreamCutter {
    // Bytes received but not yet taken out as a frame or a raw run.
    std::string waiting;
    std::vector<std::string> frames;
    std::vector<std::string> raw;

    // Appends the chunk, then cuts as many frames as the buffer holds before returning.
    void Receive(const std::string& chunk) {
        waiting += chunk;
        while (true) {
            // substr clamps to what is there, so CutFlap sees between 0 and 6 bytes along with the
            // full waiting count.
            const FlapCut cut =
                CutFlap(std::string_view(waiting).substr(0, 6), static_cast<std::int64_t>(waiting.size()));
            if (cut.result == FlapCut::Result::NeedMore) {
                return;
            }
            // A raw stream is not framed, so everything waiting goes out as one run and the loop
            // stops.
            if (cut.result == FlapCut::Result::Raw) {
                raw.push_back(waiting);
                waiting.clear();
                return;
            }
            // A frame takes exactly cut.size bytes off the front. The loop then retries on the
            // rest, so joined frames come out one by one.
            frames.push_back(waiting.substr(0, static_cast<std::size_t>(cut.size)));
            waiting.erase(0, static_cast<std::size_t>(cut.size));
        }
    }
};

TEST(FlapCut, CutsAFrameFedInEveryWay) {
    // 6 header bytes plus 14 payload bytes make 20. The second frame is 6 plus 4, making 10.
    const std::string first = FlapFrame(2, 7, std::string(14, 'a')); // 20 bytes
    const std::string second = FlapFrame(1, 8, "\x00\x00\x00\x01"s);
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::string> frames;
    } cases[] = {
        {"all at once", {first}, {first}},
        {"two frames joined", {first + second}, {first, second}},
        {"split 4 + 10 + 6", {first.substr(0, 4), first.substr(4, 10), first.substr(14)}, {first}},
        {"second frame split across reads", {first + second.substr(0, 3), second.substr(3)}, {first, second}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        StreamCutter cutter;
        for (const std::string& chunk : c.chunks) {
            cutter.Receive(chunk);
        }
        EXPECT_EQ(cutter.frames, c.frames);
        EXPECT_TRUE(cutter.raw.empty());
        EXPECT_TRUE(cutter.waiting.empty());
    }
}

TEST(FlapCut, OneByteAtATimeGivesEachFrameWhenItsLastByteArrives) {
    // The frames are 6+3 = 9, 6+0 = 6 and 6+300 = 306 bytes long. Each completes on its last byte:
    // at 9, 15 and 321.
    const std::string stream = FlapFrame(2, 1, "abc") + FlapFrame(2, 2, "") + FlapFrame(5, 3, std::string(300, 'z'));
    StreamCutter cutter;
    std::vector<std::size_t> completedAt;
    for (std::size_t i = 0; i < stream.size(); ++i) {
        const std::size_t before = cutter.frames.size();
        cutter.Receive(stream.substr(i, 1));
        if (cutter.frames.size() != before) {
            completedAt.push_back(i + 1);
        }
    }
    EXPECT_EQ(completedAt, (std::vector<std::size_t>{9, 15, 321}));
    ASSERT_EQ(cutter.frames.size(), 3u);
    EXPECT_EQ(cutter.frames[2], FlapFrame(5, 3, std::string(300, 'z')));
}

// Bytes 4 and 5 give the payload length, high byte first. 00 02 gives 6 + 2 = 8, and FF FF gives 6
// + 65535 = 65541.
TEST(FlapCut, ReportsRawAndIncompleteHeads) {
    const struct {
        const char* name;
        std::string head;
        std::int64_t waiting;
        FlapCut::Result result;
        std::int64_t size;
    } cases[] = {
        {"nothing", "", 0, FlapCut::Result::NeedMore, 0},
        {"not a star", "ABC", 3, FlapCut::Result::Raw, 0},
        {"star alone", "*", 1, FlapCut::Result::NeedMore, 0},
        {"five header bytes", "*\x02\x00\x01\x00"s, 5, FlapCut::Result::NeedMore, 0},
        {"header of an empty frame", "*\x02\x00\x01\x00\x00"s, 6, FlapCut::Result::Frame, 6},
        {"largest frame incomplete", "*\x02\x00\x01\xFF\xFF"s, 65540, FlapCut::Result::NeedMore, 0},
        {"largest frame whole", "*\x02\x00\x01\xFF\xFF"s, 65541, FlapCut::Result::Frame, 65541},
        {"frame with more behind", "*\x02\x00\x01\x00\x02"s, 100, FlapCut::Result::Frame, 8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The waiting count may run past the frame, as in the case with 100 waiting. The frame
        // size then comes from the header alone.
        const FlapCut cut = CutFlap(c.head, c.waiting);
        EXPECT_EQ(cut.result, c.result);
        EXPECT_EQ(cut.size, c.size);
    }
}

} // namespace
} // namespace kestrelite
