// The proxy's limits on in-memory sockets, whose clock moves only when the test moves it: the time a client has
// for its request and a destination for its connect, the time a raw connection may stay idle, the most connections
// at once and the room kept for the messenger's, and no destination that is the proxy itself.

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
using test::NamedRequest;
using test::Rejection;
using test::Remote;
using test::Request;

constexpr std::uint16_t Messenger = 5190;

// Fixture over in-memory sockets whose clock moves only when the test calls AdvanceClock. Open
// drives one connection from accept to grant, and Relaying tells whether both of its sides are
// still up.
class OtsLimitsTest : public test::MemoryProxyTest {
protected:
    // One granted connection: the endpoint the proxy accepted, the endpoint it opened toward the
    // destination, and the slot both belong to. Open returns it with every member null or zero
    // when nothing was accepted.
    struct Connection {
        MemoryEndpoint* client;
        MemoryEndpoint* server;
        std::int16_t index;
    };

    // A connection to Remote on port that has been granted, with the events so far cleared.
    Connection Open(std::uint16_t port) {
        // Accept yields nullptr when the proxy did not take the connection, as in the full-table
        // tests below.
        MemoryEndpoint* client = Accept();
        EXPECT_NE(client, nullptr);
        if (client == nullptr) {
            return {};
        }
        // The slot is read from the accepted endpoint's tag by integer halving, so a tag of 6 or 7
        // both give slot 3; EndpointOf later looks up the same slot's other side.
        const auto index = static_cast<std::int16_t>(client->tag / 2);
        client->Deliver(Request(port, Remote));
        // The grant checked below only comes once this destination endpoint finishes its connect,
        // so the request alone is not enough.
        MemoryEndpoint* server = EndpointOf(index, 1);
        server->CompleteConnect();
        EXPECT_EQ(client->TakeSent(), Grant(port, Remote));
        // Cleared here so each test's expectations see only what follows the grant.
        owner.events.clear();
        return {client, server, index};
    }

    // True only while neither side has been closed; a half-closed pair counts as not relaying.
    static bool Relaying(const Connection& c) {
        return c.client->state == SocketState::Connected && c.server->state == SocketState::Connected;
    }
};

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
    // Start runs anew for every case, so each case gets a fresh proxy and slot 1 again.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner.events.clear();
        Start(c.limits);
        MemoryEndpoint* client = Accept();
        ASSERT_NE(client, nullptr);
        // An empty string sends nothing, so the first case leaves the client silent.
        client->Deliver(c.sent);
        // One millisecond short of the limit must leave the connection alone; the 1001 that follow
        // cross the limit and also pass the at-most-once-a-second check.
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

// The request lands at 29000 of the usual 30000 ms. After it, 120000 more ms pass with no event,
// which shows the handshake limit was dropped once the request was served.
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
        // The clock is measured from the request, since the 100 ms before it do not count toward
        // the connect limit.
        sockets.AdvanceClock(c.limit - 1);
        EXPECT_TRUE(owner.events.empty());
        sockets.AdvanceClock(1001);
        EXPECT_EQ(owner.events,
                  (std::vector<std::string>{"1 Socket Error: Connection timed out (10.0.0.1)", "1 ConnectionClosed"}));
        // The client gets the rejection reply before both of its sides are closed.
        EXPECT_EQ(client->TakeSent(), Rejection(443, Remote));
        EXPECT_EQ(client->state, SocketState::Closed);
        EXPECT_EQ(server->state, SocketState::Closed);
        EXPECT_EQ(ots->Slot(1).Status, -1);
    }
}

TEST_F(OtsLimitsTest, ARawConnectionOverWhichNothingPassesForTooLongIsClosed) {
    const struct {
        const char* name;
        OtsLimits limits;
        std::int64_t limit;
        // With the usual limit the sweep runs every 60000 ms, so closing can lag the limit by up
        // to a sweep.
        std::int64_t sweep; // how often the limit is looked at
    } cases[] = {
        {"the usual two hours", {}, 7200000, 60000},
        {"a shorter limit", {.idleMilliseconds = 500}, 500, 500},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Start(c.limits);
        const Connection raw = Open(443);
        // Opened second, so the raw connection holds slot 1, which is the slot named in the
        // expected events.
        const Connection messenger = Open(Messenger);
        sockets.AdvanceClock(100);
        raw.client->Deliver("from the client");
        EXPECT_EQ(raw.server->TakeSent(), "from the client");
        // Bytes from the server count as much as bytes from the client.
        sockets.AdvanceClock(c.limit / 2);
        raw.server->Deliver("from the server");
        EXPECT_EQ(raw.client->TakeSent(), "from the server");
        sockets.AdvanceClock(c.limit - 1);
        EXPECT_TRUE(owner.events.empty());
        EXPECT_TRUE(Relaying(raw));
        sockets.AdvanceClock(c.sweep);
        EXPECT_EQ(owner.events, (std::vector<std::string>{"1 Socket Error: Connection idle too long (10.0.0.1)",
                                                          "1 ConnectionClosed"}));
        EXPECT_EQ(raw.client->state, SocketState::Closed);
        EXPECT_EQ(raw.server->state, SocketState::Closed);
        // The messenger's connection, silent all along, stays: it keeps itself alive.
        EXPECT_TRUE(Relaying(messenger));
        // Three whole limits of silence still leave the messenger's connection up.
        sockets.AdvanceClock(3 * c.limit);
        EXPECT_TRUE(Relaying(messenger));
        owner.events.clear();
    }
}

TEST_F(OtsLimitsTest, AFullTableClosesTheConnectionIdleLongestThatIsNotTheMessengers) {
    Start({.maxConnections = 4, .messengerReserve = 0});
    // The timeline gives messenger at 0, busy at 100, idle at 200, an unrequested slot 4 at 300,
    // and busy's news at 400. Accepting at 500 skips the messenger and closes idle, the oldest of
    // the rest at 200.
    const Connection messenger = Open(Messenger); // idle longest of all
    sockets.AdvanceClock(100);
    const Connection busy = Open(443);
    sockets.AdvanceClock(100);
    const Connection idle = Open(443);
    sockets.AdvanceClock(100);
    ASSERT_NE(Accept(), nullptr); // slot 4, still to send its request
    sockets.AdvanceClock(100);
    busy.server->Deliver("news");
    sockets.AdvanceClock(100);
    owner.events.clear();

    // The table is full, so this accept itself triggers the closing and reuses the freed slot.
    MemoryEndpoint* first = Accept();
    ASSERT_NE(first, nullptr);
    const std::string slot = std::to_string(idle.index);
    EXPECT_EQ(owner.events, (std::vector<std::string>{slot + " Closed to make room for a new connection",
                                                      slot + " ConnectionClosed"}));
    // The new connection is carried in its slot.
    EXPECT_EQ(idle.server->state, SocketState::Closed);
    EXPECT_EQ(first->tag / 2, idle.index);

    // A connection that has not named its destination is not known to be the messenger's either.
    sockets.AdvanceClock(100);
    owner.events.clear();
    // Now slot 4 (last active at 300) is older than busy (400) and the newcomer (500). Having
    // never named a destination, it is closed.
    MemoryEndpoint* second = Accept();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"4 Closed to make room for a new connection", "4 ConnectionClosed"}));
    EXPECT_EQ(second->tag / 2, 4);
    EXPECT_TRUE(Relaying(messenger));
    EXPECT_TRUE(Relaying(busy));
    EXPECT_EQ(ots->HighestSlot(), 4);
}

TEST_F(OtsLimitsTest, AFullTableOfMessengerConnectionsClosesTheNextAtOnce) {
    // With no messengerReserve given, all three slots fill with messenger requests, and nothing
    // can be made room for.
    Start({.maxConnections = 3});
    MemoryEndpoint* connecting = Accept();
    ASSERT_NE(connecting, nullptr);
    // Still connecting, yet already counted as the messenger's, so it is not closed to make room.
    connecting->Deliver(Request(Messenger, Remote));
    const Connection first = Open(Messenger);
    const Connection second = Open(Messenger);
    owner.events.clear();
    EXPECT_EQ(Accept(), nullptr);
    EXPECT_EQ(ots->HighestSlot(), 3);
    EXPECT_TRUE(owner.events.empty());
    EXPECT_TRUE(Relaying(first));
    EXPECT_TRUE(Relaying(second));
    // An ended connection makes room again, in its slot.
    connecting->PeerClose();
    MemoryEndpoint* next = Accept();
    ASSERT_NE(next, nullptr);
    EXPECT_EQ(next->tag / 2, 1);
    // So does a listener started afresh.
    ots->StopListen();
    std::string error;
    ASSERT_TRUE(ots->StartListen(1080, error)) << error;
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        Open(Messenger);
    }
    EXPECT_EQ(Accept(), nullptr);
    EXPECT_TRUE(owner.events.empty());
}

TEST_F(OtsLimitsTest, RawConnectionsLeaveTheReservedSlotsToTheMessenger) {
    // With 2 of 4 slots reserved, raw connections may hold at most two.
    Start({.maxConnections = 4, .messengerReserve = 2});
    sockets.AddHost("raw.example", {0x0A000002});
    const Connection older = Open(443);
    sockets.AdvanceClock(100);
    const Connection idle = Open(443);
    sockets.AdvanceClock(100);
    older.client->Deliver("still here");
    sockets.AdvanceClock(100);

    // A third raw connection would take a reserved slot: the raw one idle longest goes instead.
    MemoryEndpoint* third = Accept();
    ASSERT_NE(third, nullptr);
    EXPECT_TRUE(owner.events.empty());
    third->Deliver(NamedRequest(443, "raw.example"));
    const std::string slot = std::to_string(idle.index);
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"3 Connecting: raw.example", slot + " Closed to make room for a new connection",
                                        slot + " ConnectionClosed"}));
    EXPECT_EQ(idle.client->state, SocketState::Closed);
    EXPECT_TRUE(Relaying(older));
    // Runs work the proxy posted, before slot 3's destination finishes its connect.
    sockets.RunPosted();
    EndpointOf(3, 1)->CompleteConnect();
    EXPECT_EQ(third->TakeSent(), Grant(443, 0x00000001));

    // The messenger's connections take the reserved slots and close nothing.
    owner.events.clear();
    // The two reserved slots are free, so both messenger connections enter without closing
    // anything.
    const Connection messenger = Open(Messenger);
    const Connection another = Open(Messenger);
    EXPECT_TRUE(Relaying(older));
    EXPECT_TRUE(Relaying(messenger));
    EXPECT_TRUE(Relaying(another));
    EXPECT_EQ(third->state, SocketState::Connected);
}

TEST_F(OtsLimitsTest, TheMostConnectionsAllowedAreSeveralThousand) {
    Start();
    // The clock never moves, so all 4096 are equally idle.
    for (int i = 1; i <= 4096; ++i) {
        ASSERT_NE(Accept(), nullptr) << i;
    }
    EXPECT_TRUE(owner.events.empty());
    // One more takes the place of one that was there, idle as long as any.
    MemoryEndpoint* more = Accept();
    // Among equally idle slots, the one closed is slot 1.
    ASSERT_NE(more, nullptr);
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Closed to make room for a new connection", "1 ConnectionClosed"}));
    EXPECT_EQ(more->tag / 2, 1);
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
            // A served case logs exactly one event, whose text starts with the slot number
            // directly followed by " Connecting: ".
            ASSERT_EQ(owner.events.size(), 1u);
            EXPECT_EQ(owner.events[0].find(" Connecting: "), std::to_string(index).size());
            EXPECT_EQ(server->state, SocketState::Connecting);
            // The client's closing ends this connection, so it no longer sits in the table for
            // later cases.
            client->PeerClose();
        }
    }
}

TEST_F(OtsLimitsTest, TheProxysOwnPortFollowsTheListener) {
    Start();
    std::string error;
    // Listening again on 2080 moves the proxy's own port. After this, 1080 is an ordinary
    // destination and 2080 is refused.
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
