// Requests that name their destination by host name (SOCKS4a), on in-memory sockets whose names resolve to what
// the test says and whose lookups answer when the test runs the posted work.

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
using test::NamedRequest;
using test::Request;

// The replies to a SOCKS4a request carry its port and the address 0.0.0.1 it was sent with.
std::string NamedGrant(std::uint16_t port) {
    return test::Grant(port, 0x00000001);
}
std::string NamedRejection(std::uint16_t port) {
    return test::Rejection(port, 0x00000001);
}

class OtsNamedTest : public test::MemoryProxyTest {
protected:
    void SetUp() override {
        sockets.AddHost("server.example", {0x0A000001});              // 10.0.0.1
        sockets.AddHost("two.example", {0x0A000001, 0x0A000002});     // 10.0.0.1, 10.0.0.2
        sockets.AddHost("localhost", {0x7F000001});                   // 127.0.0.1
        sockets.AddHost("blocked.example", {0x00000000, 0x00000001}); // 0.0.0.0, 0.0.0.1
        Start();
    }

    // Records where slot 1's server socket stood whenever a status text was raised.
    void WatchServerAtEachEvent() {
        // Each time the owner's onSocketEvent hook runs, the state of slot 1's server endpoint is
        // stored: "closed", or the address it was headed for. A list holding only "closed" shows
        // no connect was started before the failure was reported.
        owner.onSocketEvent = [this](std::int16_t, std::string&) {
            const MemoryEndpoint* server = EndpointOf(1, 1);
            serverAtEvents.push_back(server->state == SocketState::Closed ? "closed" : server->remoteHost);
        };
    }

    std::vector<std::string> serverAtEvents;
};

TEST_F(OtsNamedTest, ANamedHostIsLookedUpConnectedToAndGrantedWithTheRequestsBytes) {
    MemoryEndpoint* client = Accept();
    ASSERT_NE(client, nullptr);
    // "early" rides in the same delivery as the request and must wait for the connect.
    client->Deliver(NamedRequest(443, "server.example") + "early");
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 Connecting: server.example"});
    MemoryEndpoint* server = EndpointOf(1, 1);
    // Nothing is connected to before the answer: not 0.0.0.1, not anything.
    EXPECT_EQ(server->state, SocketState::Closed);
    // The request has been parsed: Status is 0 and the port is set, while the connect waits for
    // the name.
    EXPECT_EQ(ots->Slot(1).Status, 0);
    EXPECT_EQ(ots->Slot(1).DestPort, 443);
    // RunPosted delivers the lookup answer, which starts the connect to the first address.
    sockets.RunPosted();
    EXPECT_EQ(server->state, SocketState::Connecting);
    EXPECT_EQ(server->remoteHost, "10.0.0.1");
    EXPECT_EQ(server->remotePort, 443);
    EXPECT_EQ(ots->Slot(1).DestHost, "10.0.0.1");
    // No grant goes out until the connect completes.
    EXPECT_EQ(client->TakeSent(), "");
    server->CompleteConnect();
    EXPECT_EQ(client->TakeSent(), "\x00\x5A\x01\xBB\x00\x00\x00\x01"s);
    // DestBytes holds the grant's last six bytes.
    EXPECT_EQ(ots->Slot(1).DestBytes, "\x01\xBB\x00\x00\x00\x01"s);
    EXPECT_TRUE(ots->Slot(1).Granted);
    // The early bytes, held since the request, go out only now that the server side is connected.
    EXPECT_EQ(server->TakeSent(), "early");
    client->Deliver("late");
    EXPECT_EQ(server->TakeSent(), "late");
    server->Deliver("answer");
    EXPECT_EQ(client->TakeSent(), "answer");
    // The whole exchange adds no event after Connecting.
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 Connecting: server.example"});
}

TEST_F(OtsNamedTest, TheLookupStartsOnlyOnceTheNamesZeroByteIsIn) {
    const std::string request = NamedRequest(80, "server.example");
    const struct {
        const char* name;
        std::vector<std::string> chunks;
    } cases[] = {
        {"all at once", {request}},
        {"split 4 + 10 + rest", {request.substr(0, 4), request.substr(4, 10), request.substr(14)}},
        {"zero byte alone", {request.substr(0, request.size() - 1), request.substr(request.size() - 1)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner.events.clear();
        MemoryEndpoint* client = Accept();
        ASSERT_NE(client, nullptr);
        // The slot index comes from the tag: tag / 2, for example 1 for the first accepted client.
        // It is read from the tag so no case assumes its slot.
        const auto index = static_cast<std::int16_t>(client->tag / 2);
        for (std::size_t i = 0; i + 1 < c.chunks.size(); ++i) {
            client->Deliver(c.chunks[i]);
        }
        // No lookup and no event happen until the byte ending the name has come.
        EXPECT_TRUE(owner.events.empty());
        client->Deliver(c.chunks.back());
        EXPECT_EQ(owner.events, std::vector<std::string>{std::to_string(index) + " Connecting: server.example"});
        sockets.RunPosted();
        EXPECT_EQ(EndpointOf(index, 1)->remoteHost, "10.0.0.1");
        // Closing frees the slot for the next case.
        client->PeerClose();
    }
}

TEST_F(OtsNamedTest, ANameThatDoesNotResolveIsRejectedAndClosed) {
    WatchServerAtEachEvent();
    MemoryEndpoint* client = Accept();
    client->Deliver(NamedRequest(80, "nowhere.invalid"));
    sockets.RunPosted();
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Connecting: nowhere.invalid",
                                        "1 Socket Error: Host not found (nowhere.invalid)", "1 ConnectionClosed"}));
    EXPECT_EQ(serverAtEvents, (std::vector<std::string>{"closed", "closed"}));
    EXPECT_EQ(client->TakeSent(), NamedRejection(80));
    EXPECT_EQ(client->state, SocketState::Closed);
    EXPECT_EQ(ots->Slot(1).Status, -1);
}

TEST_F(OtsNamedTest, ALookupRefusedForTooManyUnderWayIsRejectedAtOnceAndTheNextOneGoesThrough) {
    WatchServerAtEachEvent();
    // RefuseLookups makes the in-memory sockets turn down a lookup at once, as when too many are
    // under way.
    sockets.RefuseLookups(true);
    MemoryEndpoint* client = Accept();
    client->Deliver(NamedRequest(80, "server.example"));
    // Nothing to wait for: the rejection goes out within the request's own arrival.
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Connecting: server.example",
                                        "1 Refused: too many host names are being looked up (server.example)",
                                        "1 ConnectionClosed"}));
    EXPECT_EQ(serverAtEvents, (std::vector<std::string>{"closed", "closed"}));
    EXPECT_EQ(client->TakeSent(), NamedRejection(80));
    EXPECT_EQ(client->state, SocketState::Closed);

    // With lookups allowed again, the same slot 1 connects normally, so the refusal left nothing
    // behind.
    sockets.RefuseLookups(false);
    owner.events.clear();
    MemoryEndpoint* next = Accept();
    next->Deliver(NamedRequest(80, "server.example"));
    sockets.RunPosted();
    EXPECT_EQ(EndpointOf(1, 1)->remoteHost, "10.0.0.1");
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 Connecting: server.example"});
}

TEST_F(OtsNamedTest, NoRequestConnectsIntoZeroSlashEight) {
    WatchServerAtEachEvent();
    const struct {
        const char* name;
        std::string request;
        bool lookedUp;
        std::vector<std::string> events;
        std::string reply;
    } cases[] = {
        {"plain request for 0.0.0.0",
         Request(80, 0x00000000),
         false,
         {"1 Refused: 0.0.0.0 is not an address to connect to", "1 ConnectionClosed"},
         "\x00\x5B\x00\x50\x00\x00\x00\x00"s},
        {"plain request for 0.255.1.0",
         Request(80, 0x00FF0100),
         false,
         {"1 Refused: 0.255.1.0 is not an address to connect to", "1 ConnectionClosed"},
         "\x00\x5B\x00\x50\x00\xFF\x01\x00"s},
        {"name resolving into 0.0.0.0/8 only",
         NamedRequest(80, "blocked.example"),
         true,
         {"1 Connecting: blocked.example", "1 Socket Error: Host not found (blocked.example)", "1 ConnectionClosed"},
         NamedRejection(80)},
        {"empty name",
         NamedRequest(80, ""),
         true,
         {"1 Connecting: ", "1 Socket Error: Host not found ()", "1 ConnectionClosed"},
         NamedRejection(80)},
        {"name with a line break that would forge a status line",
         NamedRequest(80, "server.example\n1 Connecting: elsewhere"),
         false,
         {"1 Refused: the SOCKS4a host name holds a control character or a blank", "1 ConnectionClosed"},
         NamedRejection(80)},
        {"name with a blank",
         NamedRequest(80, "server example"),
         false,
         {"1 Refused: the SOCKS4a host name holds a control character or a blank", "1 ConnectionClosed"},
         NamedRejection(80)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        owner.events.clear();
        serverAtEvents.clear();
        MemoryEndpoint* client = Accept();
        // Each case must land in slot 1 again, since all the expected events start with "1".
        ASSERT_EQ(client->tag / 2, 1);
        client->Deliver(c.request);
        // Only cases whose name reaches the resolver need the posted answer run. The others are
        // settled within Deliver.
        if (c.lookedUp) {
            sockets.RunPosted();
        }
        EXPECT_EQ(owner.events, c.events);
        EXPECT_EQ(serverAtEvents, std::vector<std::string>(c.events.size() - 1, "closed"));
        EXPECT_EQ(client->TakeSent(), c.reply);
        EXPECT_EQ(client->state, SocketState::Closed);
    }
}

TEST_F(OtsNamedTest, ANameThatLeadsBackIntoTheProxyIsRefused) {
    WatchServerAtEachEvent();
    MemoryEndpoint* client = Accept();
    // 1080 is the proxy's own port in this fixture, as the refusal below shows.
    client->Deliver(NamedRequest(1080, "localhost"));
    sockets.RunPosted();
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Connecting: localhost", "1 Refused: the destination is this proxy",
                                        "1 ConnectionClosed"}));
    EXPECT_EQ(serverAtEvents, (std::vector<std::string>{"closed", "closed"}));
    EXPECT_EQ(client->TakeSent(), NamedRejection(1080));
    // The same name on another port is an ordinary destination.
    owner.events.clear();
    MemoryEndpoint* other = Accept();
    // The same name on port 8080 connects to 127.0.0.1.
    other->Deliver(NamedRequest(8080, "localhost"));
    sockets.RunPosted();
    EXPECT_EQ(EndpointOf(1, 1)->remoteHost, "127.0.0.1");
    EXPECT_EQ(EndpointOf(1, 1)->state, SocketState::Connecting);
}

TEST_F(OtsNamedTest, TheNextAddressIsTriedWhenAConnectFailsAndOnlyTheLastFailureIsReported) {
    MemoryEndpoint* client = Accept();
    client->Deliver(NamedRequest(80, "two.example"));
    sockets.RunPosted();
    MemoryEndpoint* server = EndpointOf(1, 1);
    ASSERT_EQ(server->remoteHost, "10.0.0.1");
    // The failure on the first address raises no event, and the same endpoint moves straight on to
    // the second address.
    server->Fail(111, "Connection refused");
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 Connecting: two.example"});
    EXPECT_EQ(server->state, SocketState::Connecting);
    EXPECT_EQ(server->remoteHost, "10.0.0.2");
    EXPECT_EQ(client->TakeSent(), "");
    server->CompleteConnect();
    EXPECT_EQ(client->TakeSent(), NamedGrant(80));
    client->PeerClose();

    owner.events.clear();
    client = Accept();
    client->Deliver(NamedRequest(80, "two.example"));
    sockets.RunPosted();
    server = EndpointOf(1, 1);
    server->Fail(111, "Connection refused");
    server->Fail(111, "Connection refused");
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Connecting: two.example", "1 Socket Error: Connection refused (10.0.0.2)",
                                        "1 ConnectionClosed"}));
    EXPECT_EQ(client->TakeSent(), NamedRejection(80));
    EXPECT_EQ(client->state, SocketState::Closed);
}

TEST_F(OtsNamedTest, AnAnswerForAConnectionClosedDuringItsLookupTouchesNothing) {
    MemoryEndpoint* first = Accept();
    first->Deliver(NamedRequest(80, "server.example"));
    // The peer closes while the lookup is still pending.
    first->PeerClose();
    EXPECT_EQ(owner.events, (std::vector<std::string>{"1 Connecting: server.example", "1 Local Socket Closed",
                                                      "1 ConnectionClosed"}));
    // The slot carries the next connection, which is waiting for a lookup of its own, when the first answer comes.
    owner.events.clear();
    MemoryEndpoint* second = Accept();
    ASSERT_EQ(second->tag / 2, 1);
    second->Deliver(NamedRequest(80, "localhost"));
    // RunPosted delivers both answers, including the first connection's stale one.
    sockets.RunPosted();
    // Had the first answer been taken, the slot would be connecting to 10.0.0.1 and have ignored the second.
    MemoryEndpoint* server = EndpointOf(1, 1);
    EXPECT_EQ(server->remoteHost, "127.0.0.1");
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 Connecting: localhost"});
    server->CompleteConnect();
    EXPECT_EQ(second->TakeSent(), NamedGrant(80));
}

TEST_F(OtsNamedTest, StopListenDuringALookupLeavesTheAnswerUnheard) {
    MemoryEndpoint* client = Accept();
    client->Deliver(NamedRequest(80, "server.example"));
    // StopListen closes slot 1 during its lookup. The answer delivered afterwards raises no event
    // and brings no slot back.
    ots->StopListen();
    owner.events.clear();
    sockets.RunPosted();
    EXPECT_TRUE(owner.events.empty());
    EXPECT_EQ(ots->HighestSlot(), 0);
}

TEST_F(OtsNamedTest, TheConnectTimeLimitCoversTheLookupAndTheConnectTogether) {
    // Runs Start again, this time with a 5000 ms connect limit.
    Start({.connectMilliseconds = 5000});
    // A lookup that has not answered when the time is up.
    MemoryEndpoint* client = Accept();
    client->Deliver(NamedRequest(80, "server.example"));
    owner.events.clear();
    sockets.AdvanceClock(4999);
    EXPECT_TRUE(owner.events.empty());
    // 4999 ms is just short of the limit. Another 1001 ms makes 6000, past it, and the lookup's
    // timeout is reported with the name.
    sockets.AdvanceClock(1001);
    EXPECT_EQ(owner.events, (std::vector<std::string>{"1 Socket Error: Host lookup timed out (server.example)",
                                                      "1 ConnectionClosed"}));
    EXPECT_EQ(client->TakeSent(), NamedRejection(80));
    owner.events.clear();
    // The answer that comes after the timeout touches nothing: there is no event and the server
    // endpoint stays closed.
    sockets.RunPosted();
    EXPECT_TRUE(owner.events.empty());
    EXPECT_EQ(EndpointOf(1, 1)->state, SocketState::Closed);

    // A lookup that answered after 3 s leaves the connect 2 s, not a fresh 5.
    client = Accept();
    client->Deliver(NamedRequest(80, "server.example"));
    sockets.AdvanceClock(3000);
    sockets.RunPosted();
    ASSERT_EQ(EndpointOf(1, 1)->state, SocketState::Connecting);
    owner.events.clear();
    sockets.AdvanceClock(1999);
    EXPECT_TRUE(owner.events.empty());
    sockets.AdvanceClock(1001);
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Socket Error: Connection timed out (10.0.0.1)", "1 ConnectionClosed"}));
    EXPECT_EQ(client->TakeSent(), NamedRejection(80));
}

TEST_F(OtsNamedTest, AnOverlongHostNameClosesTheConnection) {
    MemoryEndpoint* client = Accept();
    client->Deliver(Request(80, 0x00000001) + std::string(256, 'n'));
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Local Socking Failure: SOCKS4a host name longer than 255 bytes",
                                        "1 ConnectionClosed"}));
    EXPECT_EQ(client->state, SocketState::Closed);
    // The connection closes without any reply, not even a rejection.
    EXPECT_EQ(client->TakeSent(), "");
}

} // namespace
} // namespace kestrelite
