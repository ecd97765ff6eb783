#include "proxy/DestinationAddress.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(DestinationAddress, WritesAddressesInDottedDecimal) {
    // The first octet sits in the top byte, so 0xC0A80001 gives 192, 168, 0, 1.
    EXPECT_EQ(DottedAddress(0xC0A80001), "192.168.0.1");
    EXPECT_EQ(DottedAddress(0x00000000), "0.0.0.0");
    EXPECT_EQ(DottedAddress(0xFFFFFFFF), "255.255.255.255");
    EXPECT_EQ(DottedAddress(0x7F000001), "127.0.0.1");
}

TEST(DestinationAddress, ReadsAddressesInDottedDecimalAndNothingElse) {
    const struct {
        const char* text;
        std::optional<std::uint32_t> expected;
    } cases[] = {
        {"192.168.0.1", 0xC0A80001},  {"255.255.255.255", 0xFFFFFFFF}, {"0.0.0.0", 0x00000000},
        {"010.0.0.1", 0x0A000001}, // leading zeros are decimal digits, not octal
        {"", std::nullopt},           {"127.1", std::nullopt},         {"1.2.3", std::nullopt},
        {"1.2.3.4.", std::nullopt},   {"1.2.3.4.5", std::nullopt},     {"1.2.3.256", std::nullopt},
        {"1.2.3.0004", std::nullopt}, {"1..3.4", std::nullopt},        {"1.2.3.-4", std::nullopt},
        {"1.2.3.4 ", std::nullopt},   {"localhost", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseDottedAddress(c.text), c.expected);
    }
}

TEST(DestinationAddress, ThisNetworkIsZeroSlashEight) {
    const struct {
        const char* name;
        std::uint32_t ipv4;
        bool inThisNetwork;
    } cases[] = {
        {"0.0.0.0", 0x00000000, true},  {"0.0.0.1", 0x00000001, true},    {"0.255.255.255", 0x00FFFFFF, true},
        {"1.0.0.0", 0x01000000, false}, {"127.0.0.1", 0x7F000001, false}, {"255.0.0.0", 0xFF000000, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(InThisNetwork(c.ipv4), c.inThisNetwork);
    }
}

TEST(DestinationAddress, ChoosesTheAddressesANameMayBeConnectedTo) {
    using Verdict = ResolvedDestination::Verdict;
    const struct {
        const char* name;
        std::vector<std::uint32_t> resolved;
        std::uint16_t port;
        Verdict verdict;
        std::vector<std::string> addresses;
    } cases[] = {
        {"one address", {0x0A000001}, 80, Verdict::Connect, {"10.0.0.1"}},
        {"several, in the order given", {0x0A000002, 0x0A000001}, 80, Verdict::Connect, {"10.0.0.2", "10.0.0.1"}},
        {"loopback on another port", {0x7F000001}, 80, Verdict::Connect, {"127.0.0.1"}},
        {"none", {}, 80, Verdict::NotFound, {}},
        {"only 0.0.0.0/8", {0x00000000, 0x00000005}, 80, Verdict::NotFound, {}},
        {"0.0.0.0/8 left out", {0x00000000, 0x0A000001}, 80, Verdict::Connect, {"10.0.0.1"}},
        {"loopback on the proxy's port", {0x7F000001}, 1080, Verdict::LeadsBack, {}},
        {"0.0.0.0 on the proxy's port", {0x00000000}, 1080, Verdict::LeadsBack, {}},
        {"any address leading back refuses the name", {0x0A000001, 0x7F000002}, 1080, Verdict::LeadsBack, {}},
        {"another host on the proxy's port", {0x0A000001}, 1080, Verdict::Connect, {"10.0.0.1"}},
        {"no more than eight tried",
         {0x0A000001, 0x0A000002, 0x0A000003, 0x0A000004, 0x0A000005, 0x0A000006, 0x0A000007, 0x0A000008, 0x0A000009},
         80,
         Verdict::Connect,
         {"10.0.0.1", "10.0.0.2", "10.0.0.3", "10.0.0.4", "10.0.0.5", "10.0.0.6", "10.0.0.7", "10.0.0.8"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // 1080 stands for the proxy's own port, so cases on port 1080 check connections that would
        // lead back into the proxy.
        const ResolvedDestination destination = ChooseDestination(c.resolved, c.port, 1080);
        EXPECT_EQ(destination.verdict, c.verdict);
        EXPECT_EQ(destination.addresses, c.addresses);
    }
}

} // namespace
} // namespace kestrelite
