#include "proxy/SelfDestination.h"

#include <cstdint>
#include <string>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

using namespace std::string_literals;

TEST(SelfDestinationTest, OnlyLoopbackAndTheAnyAddressOnTheListeningPortLeadBack) {
    // The port bytes are read big-endian, so "\x04\x38" is 0x0438 = 1080 and matches, while the
    // swapped "\x38\x04" is 14340 and does not.
    const struct {
        const char* name;
        std::string destBytes;
        std::uint16_t listeningPort;
        bool leadsBack;
    } cases[] = {
        {"127.0.0.1:1080",
         "\x04\x38"s
         "\x7F\x00\x00\x01"s,
         1080, true},
        {"127.255.255.254:1080",
         "\x04\x38"s
         "\x7F\xFF\xFF\xFE"s,
         1080, true},
        {"0.0.0.0:1080",
         "\x04\x38"s
         "\x00\x00\x00\x00"s,
         1080, true},
        {"127.0.0.1:65535 on port 65535",
         "\xFF\xFF"s
         "\x7F\x00\x00\x01"s,
         65535, true},
        {"127.0.0.1:1081",
         "\x04\x39"s
         "\x7F\x00\x00\x01"s,
         1080, false},
        {"127.0.0.1 on the port with its bytes swapped",
         "\x38\x04"s
         "\x7F\x00\x00\x01"s,
         1080, false},
        {"0.0.0.1:1080",
         "\x04\x38"s
         "\x00\x00\x00\x01"s,
         1080, false},
        {"126.0.0.1:1080",
         "\x04\x38"s
         "\x7E\x00\x00\x01"s,
         1080, false},
        {"10.0.0.1:1080",
         "\x04\x38"s
         "\x0A\x00\x00\x01"s,
         1080, false},
        {"not listening",
         "\x00\x00"s
         "\x7F\x00\x00\x01"s,
         0, false},
        {"five bytes only",
         "\x04\x38"s
         "\x7F\x00\x00"s,
         1080, false},
        {"nothing", ""s, 1080, false},
    };
    for (const auto& c : cases) {
        // Labels any failed expectation with the case's name, since all twelve cases share one
        // EXPECT_EQ.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LeadsBackToProxy(c.destBytes, c.listeningPort), c.leadsBack);
    }
}

} // namespace
} // namespace kestrelite
