// The proxy's limits on in-memory sockets, whose clock moves only when the test moves it: the time a client has
// for its request and a destination for its connect, the most connections at once, and no destination that is the
// proxy itself.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "MemoryProxyTest.h"
#include "support/Socks4Messages.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::Grant;
using test::Rejection;
using test::Remote;
using test::Request;

class OtsLimitsTest : public test::MemoryProxyTest {};

TEST_F(OtsLimitsTest, AClientThatDoesNotFinishItsRequestInTimeIsClosed) {
    const struct {
        const char* name;
        OtsLimits limits;
        std::int64_t limit;
        std::string sent;
    } cases[] = {
        {"nothing sent", {}, 30000, ""},
        {"half a request", {}, 30000, Request(443, Remote).substr(0, 5)},
        {"only a request that is not CONNECT", {}, 30000, "\x05\x01\x00"s},
        {"a shorter limit", {.handshakeMilliseconds = 200}, 200, Request(443, Remote).substr(0, 9)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner.events.clear();
        Start(c.limits);
        MemoryEndpoint* client = Accept();
        ASSERT_NE(client, nullptr);
        client->Deliver(c.sent);
        sockets.AdvanceClock(c.limit - 1);
        EXPECT_TRUE(owner.events.empty());
        EXPECT_EQ(client->state, SocketState::Connected);
        // The limit is looked at once a second at most.
        sockets.AdvanceClock(1001);
        EXPECT_EQ(owner.events,
                  (std::vector<std::string>{"1 Local Socking Failure: SOCKS4 request not received in time",
                                            "1 ConnectionClosed"}));
        EXPECT_EQ(client->state, SocketState::Closed);
        EXPECT_EQ(client->TakeSent(), "");
        EXPECT_EQ(ots->Connection(1), 0u);
    }
}

TEST_F(OtsLimitsTest, ARequestJustInTimeIsServedAndTheLimitEndsWithIt) {
    Start();
    MemoryEndpoint* client = Accept();
    sockets.AdvanceClock(29000);
    client->Deliver(Request(443, Remote));
    EndpointOf(1, 1)->CompleteConnect();
    EXPECT_EQ(client->TakeSent(), Grant(443, Remote));
    sockets.AdvanceClock(120000);
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 Connecting: 10.0.0.1"});
    EXPECT_EQ(client->state, SocketState::Connected);
    client->Deliver("still here");
    EXPECT_EQ(EndpointOf(1, 1)->TakeSent(), "still here");
}

TEST_F(OtsLimitsTest, AConnectThatDoesNotCompleteInTimeIsRejected) {
    const struct {
        const char* name;
        OtsLimits limits;
        std::int64_t limit;
    } cases[] = {
        {"the usual limit", {}, 30000},
        {"a shorter limit", {.connectMilliseconds = 300}, 300},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.limits);
        MemoryEndpoint* client = Accept();
        // The request comes late, so the connect's own limit is what counts.
        sockets.AdvanceClock(100);
        client->Deliver(Request(443, Remote));
        MemoryEndpoint* server = EndpointOf(1, 1);
        ASSERT_EQ(server->state, SocketState::Connecting);
        owner.events.clear();
        sockets.AdvanceClock(c.limit - 1);
        EXPECT_TRUE(owner.events.empty());
        sockets.AdvanceClock(1001);
        EXPECT_EQ(owner.events,
                  (std::vector<std::string>{"1 Socket Error: Connection timed out (10.0.0.1)", "1 ConnectionClosed"}));
        EXPECT_EQ(client->TakeSent(), Rejection(443, Remote));
        EXPECT_EQ(client->state, SocketState::Closed);
        EXPECT_EQ(server->state, SocketState::Closed);
        EXPECT_EQ(ots->Slot(1).Status, -1);
    }
}

TEST_F(OtsLimitsTest, ConnectionsBeyondTheMostAllowedAreClosedAtOnce) {
    Start({.maxConnections = 3});
    MemoryEndpoint* waiting = Accept();
    MemoryEndpoint* connecting = Accept();
    MemoryEndpoint* relaying = Accept();
    ASSERT_NE(waiting, nullptr);
    ASSERT_NE(connecting, nullptr);
    ASSERT_NE(relaying, nullptr);
    connecting->Deliver(Request(443, Remote));
    relaying->Deliver(Request(443, Remote));
    EndpointOf(3, 1)->CompleteConnect();
    owner.events.clear();
    EXPECT_EQ(Accept(), nullptr);
    EXPECT_EQ(ots->HighestSlot(), 3);
    EXPECT_TRUE(owner.events.empty());
    // An ended connection makes room again, in its slot.
    connecting->PeerClose();
    MemoryEndpoint* next = Accept();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->tag / 2, 2);
    EXPECT_EQ(Accept(), nullptr);
    // So does a listener started afresh.
    ots->StopListen();
    std::string error;
    ASSERT_TRUE(ots->StartListen(1080, error)) << error;
    for (int i = 1; i <= 3; ++i) {
        ASSERT_NE(Accept(), nullptr) << i;
    }
    EXPECT_EQ(Accept(), nullptr);
}

TEST_F(OtsLimitsTest, TheMostConnectionsAllowedAreSeveralThousand) {
    Start();
    for (int i = 1; i <= 4096; ++i) {
        ASSERT_NE(Accept(), nullptr) << i;
    }
    EXPECT_EQ(Accept(), nullptr);
    EXPECT_EQ(ots->HighestSlot(), 4096);
}

TEST_F(OtsLimitsTest, ADestinationThatLeadsBackIntoTheProxyIsRefused) {
    const struct {
        const char* name;
        std::uint32_t address;
        std::uint16_t port;
        bool refused;
    } cases[] = {
        {"127.0.0.1 on the proxy's port", 0x7F000001, 1080, true},
        {"another loopback address on the proxy's port", 0x7F010203, 1080, true},
        {"0.0.0.0 on the proxy's port", 0x00000000, 1080, true},
        {"127.0.0.1 on another port", 0x7F000001, 1081, false},
        {"another host on the proxy's port", Remote, 1080, false},
    };
    Start();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner.events.clear();
        MemoryEndpoint* client = Accept();
        ASSERT_NE(client, nullptr);
        const auto index = static_cast<std::int16_t>(client->tag / 2);
        client->Deliver(Request(c.port, c.address));
        MemoryEndpoint* server = EndpointOf(index, 1);
        if (c.refused) {
            const std::string slot = std::to_string(index);
            EXPECT_EQ(owner.events, (std::vector<std::string>{slot + " Refused: the destination is this proxy",
                                                              slot + " ConnectionClosed"}));
            EXPECT_EQ(client->TakeSent(), Rejection(c.port, c.address));
            EXPECT_EQ(client->state, SocketState::Closed);
            EXPECT_EQ(server->state, SocketState::Closed);
        } else {
            ASSERT_EQ(owner.events.size(), 1u);
            EXPECT_EQ(owner.events[0].find(" Connecting: "), std::to_string(index).size());
            EXPECT_EQ(server->state, SocketState::Connecting);
            client->PeerClose();
        }
    }
}

TEST_F(OtsLimitsTest, TheProxysOwnPortFollowsTheListener) {
    Start();
    std::string error;
    ASSERT_TRUE(ots->StartListen(2080, error)) << error;
    MemoryEndpoint* old = Accept();
    old->Deliver(Request(1080));
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 Connecting: 127.0.0.1"});
    owner.events.clear();
    MemoryEndpoint* current = Accept();
    current->Deliver(Request(2080));
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"2 Refused: the destination is this proxy", "2 ConnectionClosed"}));
}

} // namespace
} // namespace kestrelite
