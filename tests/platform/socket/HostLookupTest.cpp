// Host name lookups of the native socket layer: from /etc/hosts or the system's resolver, answered through the
// event loop.

#include <algorithm>
#include <memory>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "platform/socket/NativeSocketFactory.h"
#include "platform/socket/SystemResolver.h"
#include "support/EventLoop.h"

namespace kestrelite {
namespace {

using test::EnsureApplication;
using test::RunFor;
using test::WaitUntil;

// A resolver that is slow to say no must not fail the test, only a lookup that never answers.
constexpr int GenerousLookupMs = 60000;

class HostLookupTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    // Looks name up and runs the event loop until the answer comes.
    std::optional<HostAddresses> LookUp(const std::string& name) {
        std::optional<HostAddresses> answer;
        const std::unique_ptr<HostLookup> lookup =
            factory.LookUpHost(name, [&](HostAddresses addresses) { answer = std::move(addresses); });
        EXPECT_FALSE(answer.has_value()) << "answered from inside the call";
        WaitUntil([&] { return answer.has_value(); }, GenerousLookupMs);
        return answer;
    }

    NativeSocketFactory factory;
};

TEST_F(HostLookupTest, NamesAndAddressTextResolveToIpv4Addresses) {
    const struct {
        const char* name;
        std::uint32_t expected;
    } cases[] = {
        {"localhost", 0x7F000001},
        {"127.0.0.1", 0x7F000001},
        {"127.1.2.3", 0x7F010203},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<HostAddresses> answer = LookUp(c.name);
        ASSERT_TRUE(answer.has_value());
        ASSERT_FALSE(answer->empty());
        EXPECT_EQ(answer->front(), c.expected);
    }
}

TEST_F(HostLookupTest, ANameThatDoesNotResolveAnswersWithNoAddress) {
    // .invalid never resolves, and needs no network to say so.
    for (const std::string name : {"nonexistent.invalid", "", "::1"}) {
        SCOPED_TRACE("name '" + name + "'");
        const std::optional<HostAddresses> answer = LookUp(name);
        ASSERT_TRUE(answer.has_value());
        EXPECT_TRUE(answer->empty());
    }
}

TEST(SystemResolverTest, TheSystemsAnswerIsItsIpv4AddressesEachOnce) {
    // Names the system answers without a name server: its hosts file and the address forms it reads itself.
    const struct {
        const char* name;
        HostAddresses expected;
    } cases[] = {
        {"127.1.2.3", {0x7F010203}},
        {"127.1", {0x7F000001}}, // the short form, which only the system reads
        {"", {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ResolveIpv4(c.name), c.expected);
    }
    const HostAddresses localhost = ResolveIpv4("localhost");
    EXPECT_NE(std::find(localhost.begin(), localhost.end(), 0x7F000001u), localhost.end());
    EXPECT_EQ(std::set<std::uint32_t>(localhost.begin(), localhost.end()).size(), localhost.size());
}

TEST_F(HostLookupTest, ADestroyedLookupIsNeverAnswered) {
    bool firstAnswered = false;
    auto first = factory.LookUpHost("localhost", [&](HostAddresses) { firstAnswered = true; });
    first.reset();
    // A second lookup of the same name answers; the first has had every chance by then, and a while more.
    std::optional<HostAddresses> second;
    const auto lookup = factory.LookUpHost("localhost", [&](HostAddresses addresses) { second = addresses; });
    ASSERT_TRUE(WaitUntil([&] { return second.has_value(); }, GenerousLookupMs));
    RunFor(100);
    EXPECT_FALSE(firstAnswered);
}

TEST_F(HostLookupTest, ALookupMayBeDestroyedInsideItsOwnAnswer) {
    std::unique_ptr<HostLookup> lookup;
    std::optional<HostAddresses> answer;
    lookup = factory.LookUpHost("localhost", [&](HostAddresses addresses) {
        lookup.reset();
        answer = std::move(addresses);
    });
    ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }, GenerousLookupMs));
    EXPECT_EQ(lookup, nullptr);
    EXPECT_FALSE(answer->empty());
}

} // namespace
} // namespace kestrelite
