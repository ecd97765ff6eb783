/*
 * Exercises Ots, a SOCKS4 proxy, entirely through an in-memory socket factory and a RecordingOwner
 * that logs status events and the data and frames it is handed. Each test accepts a client on the
 * fake listener, delivers SOCKS4 CONNECT bytes, completes the outgoing connect, and then checks
 * what each endpoint was sent and what the owner recorded. A connection's slot number is its
 * endpoint tag divided by two, and the remainder picks the client (0) or server (1) side.
 * Connections to port 5190 are cut into FLAP frames that are handed to the owner and renumbered in
 * each direction, while other ports are relayed raw. Later groups cover holds, back-pressure
 * between HighWaterMark and LowWaterMark, and connection ids.
 */
#include "proxy/Ots.h"

#include <cstdint>
#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "RecordingOwner.h"
#include "platform/socket/MemorySocketFactory.h"
#include "support/FlapFrames.h"
#include "support/Socks4Messages.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::FlapFrame;
using test::FlapSequence;
using test::Remote;
using test::Request;

// Shared fixture that starts listening on port 1080 before each test. Its helpers open connections
// that are already granted, so each test starts from a known state.
class OtsTest : public ::testing::Test {
protected:
    // Both endpoints of one proxied connection, together with the slot number that Ots gave it.
    struct Connection {
        MemoryEndpoint* client;
        MemoryEndpoint* server;
        std::int16_t index;
    };

    // The owner gets its back pointer to ots before any socket event can reach it. A failed listen
    // stops the test and prints the error text.
    void SetUp() override {
        owner.ots = &ots;
        std::string error;
        ASSERT_TRUE(ots.StartListen(1080, error)) << error;
    }

    // Dereferences without a check, so this is valid only while a listener exists, as it does
    // after SetUp.
    MemoryEndpoint& Listener() { return *sockets.ListeningEndpoint(); }

    // The live endpoint of slot index's client (side 0) or server (side 1) socket.
    MemoryEndpoint* EndpointOf(std::int16_t index, int side) { return sockets.LiveEndpoint(index * 2 + side); }

    // Returns nullptr when the proxy refuses the new client, as happens once all slot numbers are
    // taken.
    MemoryEndpoint* Accept() { return sockets.Request(Listener()); }

    // A client that connected, asked for port and was granted; the grant has been read.
    Connection Open(std::uint16_t port) {
        MemoryEndpoint* client = Accept();
        EXPECT_NE(client, nullptr);
        // Tags 2 and 3 both give slot 1, so integer division maps each pair of endpoints to one
        // slot.
        const auto index = static_cast<std::int16_t>(client->tag / 2);
        client->Deliver(Request(port, Remote));
        MemoryEndpoint* server = EndpointOf(index, 1);
        server->CompleteConnect();
        // A SOCKS4 grant is a zero byte, then 0x5A, then the six port and address bytes copied
        // from the request (bytes 2 to 7).
        EXPECT_EQ(client->TakeSent(), "\x00\x5A"s + Request(port, Remote).substr(2, 6));
        // Events from the open are dropped so that each test sees only the events it causes
        // itself.
        owner.events.clear();
        return {client, server, index};
    }

    // Members are built in declaration order, so sockets and owner exist before ots, which takes
    // references to both.
    MemorySocketFactory sockets;
    RecordingOwner owner;
    Ots ots{sockets, owner};
};

TEST_F(OtsTest, ConnectRequestConnectsAndGrantsOnceTheServerIsUp) {
    MemoryEndpoint* client = Accept();
    ASSERT_NE(client, nullptr);
    // The first client gets slot 1, not 0. Slot 0 is never handed out, which is also why the
    // unknown-slot test includes it.
    EXPECT_EQ(client->tag / 2, 1);
    client->Deliver("\x04\x01"s         // version 4, CONNECT
                    "\x14\x46"s         // port 5190
                    "\xC0\xA8\x00\x01"s // 192.168.0.1
                    "abc\0"s);          // user id
    // Each event is the slot number, a space, and the text. The host comes from the four address
    // bytes.
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 Connecting: 192.168.0.1"});
    const SocketSlot& slot = ots.Slot(1);
    // Status 0 once a request is accepted. Free or dropped slots show -1.
    EXPECT_EQ(slot.Status, 0);
    EXPECT_EQ(slot.DestPort, 5190);
    EXPECT_EQ(slot.DestHost, "192.168.0.1");
    // The port and address bytes are kept raw because the reply echoes them back.
    EXPECT_EQ(slot.DestBytes, "\x14\x46\xC0\xA8\x00\x01"s);
    MemoryEndpoint* server = EndpointOf(1, 1);
    EXPECT_EQ(server->state, SocketState::Connecting);
    EXPECT_EQ(server->remoteHost, "192.168.0.1");
    EXPECT_EQ(server->remotePort, 5190);
    // Nothing is replied until the server side has connected.
    EXPECT_EQ(client->TakeSent(), "");
    server->CompleteConnect();
    EXPECT_EQ(client->TakeSent(), "\x00\x5A\x14\x46\xC0\xA8\x00\x01"s);
    // The request bytes themselves are never reported to the owner as relayed data.
    EXPECT_TRUE(owner.dataOut.empty());
}

TEST_F(OtsTest, RequestInPiecesAndBytesBehindItReachTheServerInOrder) {
    const std::string request = Request(443, Remote);
    const struct {
        const char* name;
        std::vector<std::string> beforeGrant;
        std::vector<std::string> afterGrant;
    } cases[] = {
        {"one byte at a time",
         {"\x04"s, "\x01"s, "\x01"s, "\xBB"s, "\x0A"s, "\x00"s, "\x00"s, "\x01"s, "t"s, "e"s, "s"s, "t"s, "e"s, "r"s,
          "\0"s},
         {"hi"}},
        {"split 4 + rest", {request.substr(0, 4), request.substr(4)}, {"hello"}},
        {"data joined to the request", {request + "GET /"}, {" HTTP/1.0"}},
        {"data before the grant", {request, "early"}, {"late"}},
        {"data split across the request's end",
         {request.substr(0, request.size() - 1), request.substr(request.size() - 1) + "ab", "cd"},
         {"ef"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MemoryEndpoint* client = Accept();
        ASSERT_NE(client, nullptr);
        const auto index = static_cast<std::int16_t>(client->tag / 2);
        for (const std::string& chunk : c.beforeGrant) {
            client->Deliver(chunk);
        }
        // The Connecting event fires only after the last request byte, however the bytes were
        // split.
        ASSERT_EQ(owner.events.back(), std::to_string(index) + " Connecting: 10.0.0.1");
        MemoryEndpoint* server = EndpointOf(index, 1);
        // Bytes that arrive after the request but before the grant are not forwarded while the
        // connect is pending.
        EXPECT_EQ(server->TakeSent(), "");
        server->CompleteConnect();
        EXPECT_EQ(client->TakeSent(), "\x00\x5A"s + request.substr(2, 6));
        for (const std::string& chunk : c.afterGrant) {
            client->Deliver(chunk);
        }
        std::string expected;
        for (const std::string& chunk : c.beforeGrant) {
            expected += chunk;
        }
        for (const std::string& chunk : c.afterGrant) {
            expected += chunk;
        }
        // The server must receive every byte past the request exactly once and in order, including
        // bytes held back before the grant. For example, "GET /" joined to the request comes out
        // ahead of " HTTP/1.0".
        EXPECT_EQ(server->TakeSent(), expected.substr(request.size()));
        // Closing frees the slot, so the next case may reuse it.
        client->PeerClose();
    }
}

TEST_F(OtsTest, OtherRequestsAreDroppedAndTheConnectionWaitsForARealOne) {
    // The cases are a SOCKS5 greeting, a SOCKS4 BIND request (command 2), and a lone 0x05 byte.
    // The trace names them by their lengths: 3, 10 and 1.
    for (const std::string& first : {"\x05\x01\x00"s, "\x04\x02\x00\x50\x7F\x00\x00\x01u\0"s, "\x05"s}) {
        SCOPED_TRACE(first.size());
        MemoryEndpoint* client = Accept();
        const auto index = static_cast<std::int16_t>(client->tag / 2);
        client->Deliver(first);
        // A dropped request gets no reply and no event. The client stays connected, with its slot
        // at -1 and no bytes left waiting.
        EXPECT_EQ(client->TakeSent(), "");
        EXPECT_TRUE(owner.events.empty());
        EXPECT_EQ(client->state, SocketState::Connected);
        EXPECT_EQ(ots.Slot(index).Status, -1);
        EXPECT_EQ(client->waiting, "");
        // The same connection then accepts a proper CONNECT request.
        client->Deliver(Request(80, Remote));
        EXPECT_EQ(owner.events, std::vector<std::string>{std::to_string(index) + " Connecting: 10.0.0.1"});
        owner.events.clear();
    }
}

TEST_F(OtsTest, OverlongUserIdClosesTheConnection) {
    MemoryEndpoint* client = Accept();
    // The 300 user-id bytes carry no terminating zero.
    client->Deliver("\x04\x01\x00\x50\x7F\x00\x00\x01"s + std::string(300, 'u'));
    ASSERT_EQ(owner.events.size(), 2u);
    // rfind at position 0 returning 0 means the event starts with this prefix. The text after it
    // is not pinned down.
    EXPECT_EQ(owner.events[0].rfind("1 Local Socking Failure: ", 0), 0u) << owner.events[0];
    EXPECT_EQ(owner.events[1], "1 ConnectionClosed");
    EXPECT_EQ(client->state, SocketState::Closed);
    // The connection is closed without a SOCKS4 rejection being sent.
    EXPECT_EQ(client->TakeSent(), "");
}

TEST_F(OtsTest, RawRelayPassesEachChunkUnchangedAndInOrder) {
    const Connection c = Open(443);
    // The third chunk looks like a FLAP header, but port 443 is not framed, so it passes as plain
    // data and ServerSeq stays 0.
    const std::vector<std::string> up = {"GET / HTTP/1.1\r\n", "Host: x\r\n\r\n", "*\x02\x00\x01\x00\x00"s};
    const std::vector<std::string> down = {"HTTP/1.1 200 OK\r\n", std::string(70000, '\xAB'), "\0\0"s};
    for (const std::string& chunk : up) {
        c.client->Deliver(chunk);
    }
    for (const std::string& chunk : down) {
        c.server->Deliver(chunk);
    }
    // Each chunk is reported to the owner once, in the direction it travelled, tagged with the
    // destination port. Chunks are neither merged nor split, even the 70000-byte one.
    ASSERT_EQ(owner.dataOut.size(), up.size());
    ASSERT_EQ(owner.dataIn.size(), down.size());
    for (std::size_t i = 0; i < up.size(); ++i) {
        EXPECT_EQ(owner.dataOut[i].bytes, up[i]);
        EXPECT_EQ(owner.dataOut[i].port, 443);
    }
    for (std::size_t i = 0; i < down.size(); ++i) {
        EXPECT_EQ(owner.dataIn[i].bytes, down[i]);
        EXPECT_EQ(owner.dataIn[i].port, 443);
    }
    EXPECT_EQ(c.server->TakeSent(), up[0] + up[1] + up[2]);
    EXPECT_EQ(c.client->TakeSent(), down[0] + down[1] + down[2]);
    EXPECT_TRUE(owner.aimOut.empty());
    EXPECT_EQ(ots.Slot(c.index).ServerSeq, 0);
}

TEST_F(OtsTest, HighDestinationPortKeepsItsValue) {
    // 65000 does not fit in a signed 16-bit number. The slot, the outgoing connect and the data
    // reports must all still carry 65000.
    const Connection c = Open(65000);
    EXPECT_EQ(ots.Slot(c.index).DestPort, 65000);
    EXPECT_EQ(c.server->remotePort, 65000);
    c.client->Deliver("x");
    ASSERT_EQ(owner.dataOut.size(), 1u);
    EXPECT_EQ(owner.dataOut[0].port, 65000);
}

TEST_F(OtsTest, ClientCloseIsReportedOnceAndResetsTheSlot) {
    const Connection c = Open(443);
    c.client->PeerClose();
    const std::vector<std::string> closed = {"1 Local Socket Closed", "1 ConnectionClosed"};
    // A close from the client gives the Local text and then a single ConnectionClosed.
    EXPECT_EQ(owner.events, closed);
    EXPECT_EQ(c.server->state, SocketState::Closed);
    const SocketSlot& slot = ots.Slot(c.index);
    EXPECT_EQ(slot.Status, -1);
    // Resetting clears the port and host, but the six raw destination bytes stay in the slot.
    EXPECT_EQ(slot.DestPort, 0);
    EXPECT_EQ(slot.DestHost, "");
    EXPECT_EQ(slot.DestBytes, Request(443, Remote).substr(2, 6));
    // A later close of the already closed server side must not report the end a second time.
    c.server->PeerClose();
    EXPECT_EQ(owner.events, closed);
}

TEST_F(OtsTest, ServerCloseIsReportedAndClosesTheClient) {
    const Connection c = Open(443);
    c.server->PeerClose();
    // A server-side close gives the Remote text and closes the client.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"1 Remote Socket Closed", "1 ConnectionClosed"}));
    EXPECT_EQ(c.client->state, SocketState::Closed);
    EXPECT_EQ(ots.Slot(c.index).Status, -1);
}

TEST_F(OtsTest, BytesSentJustBeforeACloseStillGoThroughWhileReadingIsPaused) {
    const Connection c = Open(443);
    // The client's outgoing bytes queue up unsent, so the server side's reading pauses once the
    // client's queue passes HighWaterMark.
    c.client->HoldSending(true);
    c.server->Deliver(std::string(OtsLimits::HighWaterMark + 1, 'a'));
    ASSERT_TRUE(c.server->paused);
    c.server->Deliver("tail");
    c.server->PeerClose();
    // Bytes read before the server's close, including "tail" read while paused, still reach the
    // client in order.
    EXPECT_EQ(c.client->TakeSent(), std::string(OtsLimits::HighWaterMark + 1, 'a') + "tail");
    EXPECT_EQ(owner.events, (std::vector<std::string>{"1 Remote Socket Closed", "1 ConnectionClosed"}));
}

TEST_F(OtsTest, RefusedConnectIsReportedAndRejected) {
    MemoryEndpoint* client = Accept();
    client->Deliver(Request(443, Remote));
    owner.events.clear();
    // The server side fails before connecting. The event shows the error text and the destination
    // host.
    EndpointOf(1, 1)->Fail(10061, "Connection refused");
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Socket Error: Connection refused (10.0.0.1)", "1 ConnectionClosed"}));
    // 0x5B is the SOCKS4 rejection code, followed by the same six echoed bytes that a grant
    // carries.
    EXPECT_EQ(client->TakeSent(), "\x00\x5B"s + Request(443, Remote).substr(2, 6));
    EXPECT_EQ(client->state, SocketState::Closed);
    EXPECT_EQ(ots.Slot(1).Status, -1);
}

TEST_F(OtsTest, ErrorAfterTheGrantClosesWithoutARejection) {
    const Connection c = Open(443);
    c.server->Fail(10054, "Connection reset by peer");
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Socket Error: Connection reset by peer (10.0.0.1)", "1 ConnectionClosed"}));
    // Once a grant has gone out, an error only closes the connection; no rejection follows.
    EXPECT_EQ(c.client->TakeSent(), "");
    EXPECT_EQ(c.client->state, SocketState::Closed);
}

TEST_F(OtsTest, SendingOnAHalfClosedSlotReportsAndCloses) {
    const Connection c = Open(443);
    // The server endpoint is marked closed directly, so Ots learns of it only when it next uses
    // the slot.
    c.server->state = SocketState::Closed; // the server side went away unannounced
    Bytes data = "x";
    ots.SendSock(0, c.index, data);
    // SendSock finds the other side gone, reports the status text, and then ends the connection.
    // The client is sent nothing.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"1 Connection was unexpectedly closed.", "1 ConnectionClosed"}));
    EXPECT_EQ(c.client->state, SocketState::Closed);
    EXPECT_EQ(c.client->TakeSent(), "");
}

TEST_F(OtsTest, AHandlerThatThrowsIsReportedWithItsSidesPrefixAndClosesNothing) {
    struct Case {
        bool fromClient;
        std::string event;
    };
    const std::vector<Case> cases = {
        {true, "1 Local Socking Failure: handler broke"},
        {false, "1 Remote Socking Failure: handler broke"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.event);
        // The same throwing handler is installed for both directions. Its message appears after
        // the failure prefix.
        owner.onAimOut = [](std::int16_t, Bytes&) { throw std::runtime_error("handler broke"); };
        owner.onAimIn = owner.onAimOut;
        const Connection open = Open(5190);
        (c.fromClient ? open.client : open.server)->Deliver(FlapFrame(2, 1, "x"));
        // Only the failure text is reported. The connection is not closed and no ConnectionClosed
        // follows.
        EXPECT_EQ(owner.events, std::vector<std::string>{c.event});
        // The connection stays: the next frame is handed out again.
        owner.onAimOut = nullptr;
        owner.onAimIn = nullptr;
        (c.fromClient ? open.client : open.server)->Deliver(FlapFrame(2, 2, "y"));
        // With the handlers cleared, the next frame from the same side is handed to the owner
        // unchanged.
        EXPECT_EQ((c.fromClient ? owner.aimOut : owner.aimIn).back().bytes, FlapFrame(2, 2, "y"));
        open.client->PeerClose();
        owner.events.clear();
    }
}

// However a connection ends, its end is reported once, after the status text that tells it when there is one;
// whatever closes the slot afterwards reports nothing more.
TEST_F(OtsTest, EveryEndOfAConnectionIsReportedOnce) {
    const struct {
        const char* name;
        std::function<void(const Connection&)> end;
        std::vector<std::string> events;
    } cases[] = {
        {"client close",
         [](const Connection& c) { c.client->PeerClose(); },
         {"1 Local Socket Closed", "1 ConnectionClosed"}},
        {"server close",
         [](const Connection& c) { c.server->PeerClose(); },
         {"1 Remote Socket Closed", "1 ConnectionClosed"}},
        {"server error",
         [](const Connection& c) { c.server->Fail(10054, "Connection reset by peer"); },
         {"1 Socket Error: Connection reset by peer (10.0.0.1)", "1 ConnectionClosed"}},
        {"client error",
         [](const Connection& c) { c.client->Fail(10054, "Connection reset by peer"); },
         {"1 Local Socket Closed", "1 ConnectionClosed"}},
        {"CloseSock", [this](const Connection& c) { ots.CloseSock(c.index); }, {"1 ConnectionClosed"}},
        {"ResetSock", [this](const Connection& c) { ots.ResetSock(c.index); }, {"1 ConnectionClosed"}},
        {"CheckSock with the server side gone",
         [this](const Connection& c) {
             c.server->state = SocketState::Closed;
             ots.CheckSock(c.index);
         },
         {"1 ConnectionClosed"}},
        {"SendSock with the server side gone",
         [this](const Connection& c) {
             c.server->state = SocketState::Closed;
             Bytes data = "x";
             ots.SendSock(1, c.index, data);
         },
         {"1 Connection was unexpectedly closed.", "1 ConnectionClosed"}},
        {"StopListen",
         [this](const Connection&) {
             ots.StopListen();
             std::string error;
             ASSERT_TRUE(ots.StartListen(1080, error)) << error;
         },
         {"1 ConnectionClosed"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Connection open = Open(443);
        // Every case gets slot 1 because the previous case's end freed it, and StopListen starts
        // the slots afresh.
        ASSERT_EQ(open.index, 1);
        ots.CheckSock(open.index); // both sides are up: nothing ends
        EXPECT_TRUE(owner.events.empty());
        c.end(open);
        // Even a client-side error reports as Local Socket Closed. CloseSock, ResetSock and
        // CheckSock report only ConnectionClosed.
        EXPECT_EQ(owner.events, c.events);
        // A connection id of 0 means the slot no longer carries a connection.
        EXPECT_EQ(ots.Connection(open.index), 0u);
        Bytes data = "x";
        // None of these later calls may report another end for the already ended connection.
        ots.CloseSock(open.index);
        ots.CheckSock(open.index);
        ots.ResetSock(open.index);
        ots.AIMToServer(open.index, data);
        EXPECT_EQ(owner.events, c.events);
        owner.events.clear();
    }
}

TEST_F(OtsTest, ASlotBetweenConnectionsReportsNoEnd) {
    const Connection c = Open(443);
    c.client->PeerClose();
    owner.events.clear();
    // The slot still exists, free for the next connection.
    ASSERT_EQ(ots.HighestSlot(), 1);
    Bytes data = "x";
    ots.CheckSock(c.index);
    ots.CloseSock(c.index);
    ots.ResetSock(c.index);
    ots.SendSock(1, c.index, data);
    ots.StopListen();
    // Only SendSock reports anything, its status text, and no ConnectionClosed follows because
    // there is no connection left to end.
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 Connection was unexpectedly closed."});
}

TEST_F(OtsTest, EachConnectionHasAnIdOfItsOwnAndFramedTellsThePort) {
    // Slots with no connection, including the never-used slot 0, report id 0.
    EXPECT_EQ(ots.Connection(0), 0u);
    EXPECT_EQ(ots.Connection(1), 0u);
    MemoryEndpoint* client = Accept();
    ASSERT_NE(client, nullptr);
    const std::uint64_t waiting = ots.Connection(1);
    EXPECT_NE(waiting, 0u); // accepted, its request not in yet
    EXPECT_FALSE(ots.Framed(1));
    client->Deliver(Request(5190, Remote));
    EXPECT_EQ(ots.Connection(1), waiting); // the request changes nothing
    // Framed turns true once the request names port 5190, even before the connect completes.
    EXPECT_TRUE(ots.Framed(1));
    EndpointOf(1, 1)->CompleteConnect();
    EXPECT_EQ(client->TakeSent(), "\x00\x5A"s + Request(5190, Remote).substr(2, 6));
    const Connection raw = Open(443);
    ASSERT_EQ(raw.index, 2);
    EXPECT_FALSE(ots.Framed(2));
    EXPECT_NE(ots.Connection(2), 0u);
    // Two live connections never share an id.
    EXPECT_NE(ots.Connection(2), waiting);

    client->PeerClose();
    EXPECT_EQ(ots.Connection(1), 0u);
    EXPECT_FALSE(ots.Framed(1));
    const Connection next = Open(5190);
    ASSERT_EQ(next.index, 1);
    EXPECT_NE(ots.Connection(1), 0u);
    // A slot that is reused gets a fresh id, not the one its previous connection had.
    EXPECT_NE(ots.Connection(1), waiting);
    EXPECT_TRUE(ots.Framed(1));
    const std::uint64_t before = ots.Connection(1);
    ots.StopListen();
    std::string error;
    ASSERT_TRUE(ots.StartListen(1080, error)) << error;
    Open(5190);
    EXPECT_NE(ots.Connection(1), 0u);
    // After StopListen and a restart, slot 1 again gets an id that has not been seen before.
    EXPECT_NE(ots.Connection(1), before); // ids are not used again after a restart either
}

TEST_F(OtsTest, UnknownSlotNumbersAreIgnored) {
    // Slot 0 is never used, -1 is negative, and 5 is above the highest slot. Every call must do
    // nothing and report nothing.
    for (const std::int16_t index : {std::int16_t{0}, std::int16_t{-1}, std::int16_t{5}}) {
        SCOPED_TRACE(index);
        Bytes data = "x";
        ots.SendSock(1, index, data);
        ots.AIMToServer(index, data);
        ots.ServerToAIM(index, data);
        ots.CheckSock(index);
        ots.CloseSock(index);
        ots.ResetSock(index);
    }
    EXPECT_TRUE(owner.events.empty());
}

TEST_F(OtsTest, FreedSlotIsReusedAndKeepsItsSequenceNumbers) {
    const Connection first = Open(5190);
    const Connection second = Open(5190);
    EXPECT_EQ(first.index, 1);
    EXPECT_EQ(second.index, 2);
    // Each frame is 7 bytes: a 6-byte header plus one data byte. Their original sequence number
    // 999 is replaced on the way out.
    for (int i = 0; i < 57; ++i) {
        first.client->Deliver(FlapFrame(2, 999, "d"));
    }
    // Skipping 56 frames of 7 bytes leaves the 57th, which must carry sequence 57.
    EXPECT_EQ(FlapSequence(first.server->TakeSent().substr(7 * 56)), 57);
    first.client->PeerClose();
    const Connection again = Open(5190);
    EXPECT_EQ(again.index, 1);
    again.client->Deliver(FlapFrame(2, 1, "d"));
    // The reused slot continues at 58, so sequence counters belong to the slot rather than to the
    // connection.
    EXPECT_EQ(FlapSequence(again.server->TakeSent()), 58);
    second.client->Deliver(FlapFrame(2, 1, "d"));
    // Slot 2 keeps its own counter, which starts at 1.
    EXPECT_EQ(FlapSequence(second.server->TakeSent()), 1);
}

TEST_F(OtsTest, ANewConnectionTakesTheLowestSlotWhoseClientIsGoneHoweverItEnded) {
    std::vector<Connection> c;
    for (int i = 0; i < 5; ++i) {
        c.push_back(Open(443));
    }
    ASSERT_EQ(c.back().index, 5);
    // Slots 2, 3 and 4 are freed in three different ways.
    c[3].client->Fail(10054, "Connection reset by peer"); // slot 4: the client's connection failed
    c[1].server->PeerClose();                             // slot 2: the server ended it, the proxy closed the client
    ots.CloseSock(3);                                     // slot 3: the owner closed it
    // Each new client takes the lowest free slot, so 2 and then 3. These clients stay open, so
    // those slots remain taken.
    EXPECT_EQ(Accept()->tag / 2, 2);
    EXPECT_EQ(Accept()->tag / 2, 3);
    c[0].client->PeerClose(); // slot 1: the client ended it
    EXPECT_EQ(Accept()->tag / 2, 1);
    // After slots 1 and 4 are used again, no freed slot is left, so the next client opens a new
    // slot, 6.
    EXPECT_EQ(Accept()->tag / 2, 4);
    EXPECT_EQ(Accept()->tag / 2, 6);
}

TEST_F(OtsTest, StopListenClosesEverythingReportsEachConnectionAndStartsSlotsAfresh) {
    const Connection a = Open(5190);
    const Connection b = Open(443);
    // This client has a slot and a connection id but has sent no request yet.
    MemoryEndpoint* waiting = Accept(); // slot 3: connected, its request not sent yet
    ASSERT_NE(waiting, nullptr);
    b.client->PeerClose(); // slot 2 carries no connection any more
    // Slot 1's server-bound counter now stands at 1, so the check after the restart shows whether
    // it was reset.
    a.client->Deliver(FlapFrame(2, 1, "d"));
    owner.events.clear();
    ots.StopListen();
    // Only slots that still carry a connection are reported, in slot order. Slot 3, still waiting
    // for its request, counts; slot 2, already ended, does not.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"1 ConnectionClosed", "3 ConnectionClosed"}));
    EXPECT_EQ(ots.HighestSlot(), 0);
    EXPECT_FALSE(ots.IsListening());
    for (MemoryEndpoint* endpoint : {a.client, a.server, b.client, b.server, waiting}) {
        EXPECT_FALSE(endpoint->Alive());
        EXPECT_EQ(endpoint->state, SocketState::Closed);
    }
    std::string error;
    ASSERT_TRUE(ots.StartListen(1080, error));
    const Connection c = Open(5190);
    EXPECT_EQ(c.index, 1);
    c.client->Deliver(FlapFrame(2, 1, "d"));
    // Numbering restarts at 1, unlike the slot reuse without a restart in the sequence-number
    // test.
    EXPECT_EQ(FlapSequence(c.server->TakeSent()), 1);
}

TEST_F(OtsTest, StartListenAgainMovesTheListenerAndKeepsConnections) {
    const Connection c = Open(443);
    std::string error;
    // Calling StartListen while already listening moves the listener without touching existing
    // connections.
    ASSERT_TRUE(ots.StartListen(1081, error));
    EXPECT_EQ(ots.ListeningPort(), 1081);
    c.client->Deliver("still here");
    EXPECT_EQ(c.server->TakeSent(), "still here");
    // The factory now treats port 2000 as taken, so listening there fails.
    sockets.TakePort(2000);
    EXPECT_FALSE(ots.StartListen(2000, error));
    // The error text names the port that could not be had.
    EXPECT_NE(error.find("2000"), std::string::npos) << error;
    EXPECT_TRUE(ots.IsListening()) << "a port that cannot be had leaves the listener where it was";
    EXPECT_EQ(ots.ListeningPort(), 1081);
    c.client->Deliver("and still");
    EXPECT_EQ(c.server->TakeSent(), "and still");
}

TEST_F(OtsTest, SlotNumbersUsedUpCloseTheNewConnection) {
    // A proxy allowed more connections than there are slot numbers, so the numbers run out first.
    MemorySocketFactory manySockets;
    RecordingOwner manyOwner;
    // 40000 exceeds 32767, the largest positive 16-bit slot number, so slot numbers run out before
    // the connection limit is reached.
    Ots many(manySockets, manyOwner, {.maxConnections = 40000});
    std::string error;
    ASSERT_TRUE(many.StartListen(1080, error)) << error;
    // The factory's first endpoint is the listener, because nothing else exists yet.
    MemoryEndpoint& listener = *manySockets.Endpoints().front();
    for (int i = 1; i <= 32767; ++i) {
        ASSERT_NE(manySockets.Request(listener), nullptr) << i;
    }
    EXPECT_EQ(many.HighestSlot(), 32767);
    // Connection 32768 has no slot number, so it is refused, and HighestSlot does not grow.
    EXPECT_EQ(manySockets.Request(listener), nullptr);
    EXPECT_EQ(many.HighestSlot(), 32767);
    // Endpoint 14 is slot 7's client side. Its close frees slot 7 for the next client.
    manySockets.LiveEndpoint(7 * 2)->PeerClose();
    MemoryEndpoint* reused = manySockets.Request(listener);
    ASSERT_NE(reused, nullptr);
    EXPECT_EQ(reused->tag / 2, 7);
}

// ---- FLAP connections (destination port 5190)

TEST_F(OtsTest, FramesAreRenumberedInEachDirection) {
    const Connection c = Open(5190);
    // A channel 1 frame with sequence 0x4F21 and 4 data bytes goes out with the sequence rewritten
    // to 1. Everything else stays the same.
    c.client->Deliver("\x2A\x01\x4F\x21\x00\x04\x00\x00\x00\x01"s);
    EXPECT_EQ(c.server->TakeSent(), "\x2A\x01\x00\x01\x00\x04\x00\x00\x00\x01"s);
    c.server->Deliver(FlapFrame(4, 0x9999, "bye"));
    // The server-to-client direction has its own counter, so 0x9999 also becomes 1.
    EXPECT_EQ(c.client->TakeSent(), FlapFrame(4, 1, "bye"));
    ASSERT_EQ(owner.aimOut.size(), 1u);
    // The owner is handed the frame as it arrived, before renumbering.
    EXPECT_EQ(owner.aimOut[0].bytes, "\x2A\x01\x4F\x21\x00\x04\x00\x00\x00\x01"s);
    ASSERT_EQ(owner.aimIn.size(), 1u);
    EXPECT_EQ(owner.aimIn[0].bytes, FlapFrame(4, 0x9999, "bye"));
}

TEST_F(OtsTest, BareSnacGetsTheChannelTwoHeader) {
    const Connection c = Open(5190);
    // The data does not start with '*', so AIMToServer treats it as bare data and builds the
    // header itself.
    Bytes snac = "\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00"s; // family 2, subtype 4, flags, request id
    ots.AIMToServer(c.index, snac);
    // The built header is '*', channel 2, sequence 1, and length 10 (0x000A), followed by the ten
    // data bytes.
    const std::string expected = "\x2A\x02\x00\x01\x00\x0A"s + "\x00\x02\x00\x04\x00\x00\x00\x00\x00\x00"s;
    EXPECT_EQ(c.server->TakeSent(), expected);
    // The argument is rewritten in place, so the caller sees the full frame that was sent.
    EXPECT_EQ(snac, expected);
    Bytes empty;
    ots.ServerToAIM(c.index, empty);
    // Empty bare data still gets a header with length 0, numbered by the client-bound counter,
    // which starts at 1.
    EXPECT_EQ(c.client->TakeSent(), "\x2A\x02\x00\x01\x00\x00"s);
}

TEST_F(OtsTest, FramesAreCutHoweverTheyArrive) {
    // A FLAP header is 6 bytes, so 14 data bytes make a 20-byte frame.
    const std::string a = FlapFrame(2, 7, std::string(14, 'a')); // 20 bytes
    const std::string b = FlapFrame(2, 8, "bb");
    // 65535 is the largest length the 16-bit field can hold, so 6 + 65535 = 65541 bytes.
    const std::string largest = FlapFrame(2, 9, std::string(65535, 'L')); // 65,541 bytes
    const struct {
        const char* name;
        std::vector<std::string> chunks;
        std::vector<std::size_t> framesAfterEachChunk;
    } cases[] = {
        {"all at once", {a}, {1}},
        {"two joined", {a + b}, {2}},
        {"split 4 + 10 + 6", {a.substr(0, 4), a.substr(4, 10), a.substr(14)}, {0, 0, 1}},
        {"second split at its header", {a + b.substr(0, 3), b.substr(3)}, {1, 2}},
        {"the largest at once", {largest}, {1}},
        {"the largest split 65,536 + 5, another behind it",
         {largest.substr(0, 65536), largest.substr(65536) + b},
         {0, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Connection conn = Open(5190);
        owner.aimOut.clear();
        std::string sent;
        std::vector<std::size_t> counts;
        for (const std::string& chunk : c.chunks) {
            conn.client->Deliver(chunk);
            counts.push_back(owner.aimOut.size());
        }
        EXPECT_EQ(counts, c.framesAfterEachChunk);
        EXPECT_TRUE(owner.events.empty());
        // Partial frames are buffered, never passed on as raw data.
        EXPECT_TRUE(owner.dataOut.empty());
        conn.client->PeerClose();
        owner.events.clear();
    }
}

TEST_F(OtsTest, OneByteAtATimeStillGivesWholeFrames) {
    const Connection c = Open(5190);
    // Three frames go one byte at a time from the server: one with three data bytes, one with
    // none, and a 300-byte frame on channel 5.
    const std::string stream = FlapFrame(2, 1, "abc") + FlapFrame(2, 2, "") + FlapFrame(5, 3, std::string(300, 'z'));
    for (const char byte : stream) {
        c.server->Deliver(std::string(1, byte));
    }
    ASSERT_EQ(owner.aimIn.size(), 3u);
    EXPECT_EQ(c.client->TakeSent(),
              FlapFrame(2, 1, "abc") + FlapFrame(2, 2, "") + FlapFrame(5, 3, std::string(300, 'z')));
}

TEST_F(OtsTest, UnframedBytesAtAFrameBoundaryGoOnRawWithoutNumbers) {
    const Connection c = Open(5190);
    // Bytes that do not start with '*' at a frame boundary are relayed raw and reported as data.
    c.client->Deliver("ABC");
    ASSERT_EQ(owner.dataOut.size(), 1u);
    EXPECT_EQ(owner.dataOut[0].bytes, "ABC");
    EXPECT_EQ(owner.dataOut[0].port, 5190);
    EXPECT_EQ(c.server->TakeSent(), "ABC");
    // Raw bytes use no sequence number.
    EXPECT_EQ(ots.Slot(c.index).ServerSeq, 0);
    c.client->Deliver(FlapFrame(2, 9, "x") + "DE");
    // After a frame is cut, the bytes that follow it are checked afresh. "DE" is raw, so it goes
    // out as it is and only the frame is renumbered.
    EXPECT_EQ(c.server->TakeSent(), FlapFrame(2, 1, "x") + "DE");
    EXPECT_EQ(owner.dataOut.back().bytes, "DE");
    c.server->Deliver("\x00\x01"s);
    EXPECT_EQ(c.client->TakeSent(), "\x00\x01"s);
    // The same holds toward the client, whose counter stays at 0.
    EXPECT_EQ(ots.Slot(c.index).ClientSeq, 0);
}

TEST_F(OtsTest, SequenceNumbersWrapAsSixteenBitNumbers) {
    const Connection c = Open(5190);
    Bytes frame;
    for (int i = 0; i < 65533; ++i) {
        // A channel 2 header of length 0 is rewritten in place, so the string is rebuilt for every
        // send.
        frame = "*\x02\0\0\0\0"s;
        ots.AIMToServer(c.index, frame);
    }
    // 65533 sends have been numbered 1 through 65533.
    EXPECT_EQ(FlapSequence(frame), 65533);
    // The sent bytes are discarded; only the numbering matters here.
    c.server->TakeSent();
    std::vector<std::uint16_t> next;
    for (int i = 0; i < 4; ++i) {
        frame = "x";
        ots.AIMToServer(c.index, frame);
        next.push_back(FlapSequence(frame));
    }
    // After 65535 the counter wraps to 0, as a 16-bit number does.
    EXPECT_EQ(next, (std::vector<std::uint16_t>{65534, 65535, 0, 1}));
}

TEST_F(OtsTest, FramesWhoseHeaderCannotBeWrittenAreNotSent) {
    const Connection c = Open(5190);
    const struct {
        const char* name;
        Bytes data;
    } cases[] = {
        {"whole frame of 65536 data bytes", "*\x02\0\0\0\0"s + std::string(65536, 'd')},
        {"bare data of 65536 bytes", std::string(65536, 'd')},
        {"star and fewer than six bytes", "*\x02\x00"s},
    };
    for (const auto& cs : cases) {
        SCOPED_TRACE(cs.name);
        Bytes data = cs.data;
        ots.AIMToServer(c.index, data);
        EXPECT_EQ(c.server->TakeSent(), "");
        // A rejected frame uses no sequence number.
        EXPECT_EQ(ots.Slot(c.index).ServerSeq, 0);
    }
    Bytes largest(65535, 'd');
    ots.AIMToServer(c.index, largest);
    const std::string sent = c.server->TakeSent();
    ASSERT_EQ(sent.size(), 65541u);
    // The largest bare data that still fits gets length 0xFFFF and sequence 1, because none of the
    // rejected frames used a number.
    EXPECT_EQ(sent.substr(0, 6), "\x2A\x02\x00\x01\xFF\xFF"s);
}

TEST_F(OtsTest, FrameSentToAClosedSlotIsLostButCounted) {
    const Connection c = Open(5190);
    c.server->state = SocketState::Closed;
    Bytes frame = FlapFrame(2, 0, "x");
    ots.AIMToServer(c.index, frame);
    // Unlike SendSock, AIMToServer ends the connection here without the unexpectedly-closed text.
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 ConnectionClosed"});
    EXPECT_EQ(c.client->state, SocketState::Closed);
    // The frame is lost, but it still used a sequence number.
    EXPECT_EQ(ots.Slot(c.index).ServerSeq, 1);
}

// ---- holding a client back while the owner finishes one of its frames later

TEST_F(OtsTest, FramesBehindAHeldFrameWaitInOrderWhileTheServerSideFlows) {
    const Connection c = Open(5190);
    // With relay off, a frame reaches the other side only through a handler's own calls, as the
    // next two handlers do.
    owner.relay = false;
    Bytes held;
    owner.onAimOut = [&](std::int16_t index, Bytes& frame) {
        if (held.empty()) {
            held = frame;
            // The first frame is kept for later and the client is put on hold. The second frame
            // from the same chunk, and the third chunk, must wait.
            ots.HoldClient(index);
            return;
        }
        ots.AIMToServer(index, frame);
    };
    owner.onAimIn = [&](std::int16_t index, Bytes& frame) { ots.ServerToAIM(index, frame); };
    c.client->Deliver(FlapFrame(2, 1, "first") + FlapFrame(2, 2, "second"));
    c.client->Deliver(FlapFrame(2, 3, "third"));
    c.server->Deliver(FlapFrame(2, 9, "from the server"));
    sockets.RunPosted();
    EXPECT_EQ(owner.aimOut.size(), 1u);
    EXPECT_EQ(c.server->TakeSent(), "");
    // The hold affects only the client side. The server frame is handed out and sent, renumbered
    // to 1.
    EXPECT_EQ(c.client->TakeSent(), FlapFrame(2, 1, "from the server"));

    // The held frame goes out first, so it takes sequence 1.
    ots.AIMToServer(c.index, held);
    ots.ReleaseClient(c.index);
    // ReleaseClient only posts the resumption; waiting frames are handed out when the posted work
    // runs.
    EXPECT_EQ(owner.aimOut.size(), 1u); // the rest follows through the event loop, not inside the release
    sockets.RunPosted();
    EXPECT_EQ(owner.aimOut.size(), 3u);
    EXPECT_EQ(c.server->TakeSent(), FlapFrame(2, 1, "first") + FlapFrame(2, 2, "second") + FlapFrame(2, 3, "third"));
    c.client->Deliver(FlapFrame(2, 4, "fourth"));
    // After the hold, reading goes on as normal.
    EXPECT_EQ(c.server->TakeSent(), FlapFrame(2, 4, "fourth"));
}

// A hold and the pause of a slow server side overlap: the client reads again only once both are over.
TEST_F(OtsTest, AHeldClientReadsAgainOnlyWhenBothTheHoldAndTheServerQueueAllowIt) {
    for (const bool drainFirst : {true, false}) {
        SCOPED_TRACE(drainFirst ? "the queue drains, then the hold ends" : "the hold ends, then the queue drains");
        const Connection c = Open(5190);
        c.server->HoldSending(true);
        owner.relay = false;
        bool holding = true;
        // On the first frame the handler sends it, then adds 65535-byte frames until the server
        // side's queue passes HighWaterMark, and then starts the hold.
        owner.onAimOut = [&](std::int16_t index, Bytes& frame) {
            ots.AIMToServer(index, frame);
            if (holding) {
                holding = false;
                // Frames beyond the mark go out first, as re-sends may, and then the hold starts.
                while (c.server->queued <= OtsLimits::HighWaterMark) {
                    Bytes large(65535, 'l');
                    ots.AIMToServer(index, large);
                }
                ots.HoldClient(index);
            }
        };
        c.client->Deliver(FlapFrame(2, 1, "held") + FlapFrame(2, 2, "behind"));
        ASSERT_EQ(owner.aimOut.size(), 1u);
        // The client is paused both by the hold and by the server side's full queue.
        ASSERT_TRUE(c.client->paused);
        if (drainFirst) {
            c.server->Drain(0);
            sockets.RunPosted();
            EXPECT_TRUE(c.client->paused) << "a drain does not end a hold";
            EXPECT_EQ(owner.aimOut.size(), 1u);
            // Here the queue drains first, and the release that follows lets the client read
            // again.
            ots.ReleaseClient(c.index);
        } else {
            ots.ReleaseClient(c.index);
            sockets.RunPosted();
            EXPECT_TRUE(c.client->paused) << "the server side is still over its mark";
            EXPECT_EQ(owner.aimOut.size(), 1u);
            // Here the release comes first, and the drain that follows lets the client read again.
            c.server->Drain(0);
        }
        sockets.RunPosted();
        EXPECT_FALSE(c.client->paused);
        ASSERT_EQ(owner.aimOut.size(), 2u);
        // The frame waiting behind the hold is handed out only after both conditions have cleared.
        EXPECT_EQ(owner.aimOut[1].bytes, FlapFrame(2, 2, "behind"));
        owner.aimOut.clear();
        c.client->PeerClose();
    }
}

TEST_F(OtsTest, AHoldEndsWithItsConnectionAndNothingBehindItIsHandedOut) {
    const Connection c = Open(5190);
    // The recording appears to happen before this runs, since the size is already 1 at the first
    // frame. The hold therefore starts right after the first frame is handed out.
    owner.onAimOut = [&](std::int16_t index, Bytes&) {
        if (owner.aimOut.size() == 1) {
            ots.HoldClient(index);
        }
    };
    c.client->Deliver(FlapFrame(2, 1, "held") + FlapFrame(2, 2, "behind"));
    c.client->PeerClose();
    sockets.RunPosted();
    // The frame behind the hold is dropped with the connection and never handed out.
    EXPECT_EQ(owner.aimOut.size(), 1u);
    EXPECT_EQ(owner.events.back(), "1 ConnectionClosed");
    EXPECT_EQ(ots.Connection(c.index), 0u);
    // Releasing a slot whose connection has ended hands out nothing.
    ots.ReleaseClient(c.index); // too late: harmless
    sockets.RunPosted();
    EXPECT_EQ(owner.aimOut.size(), 1u);

    // The slot's next connection is not held.
    owner.onAimOut = nullptr;
    owner.aimOut.clear();
    const Connection next = Open(5190);
    ASSERT_EQ(next.index, c.index);
    next.client->Deliver(FlapFrame(2, 1, "a") + FlapFrame(2, 2, "b"));
    // A hold does not carry over, so both frames of the new connection are handed out at once.
    EXPECT_EQ(owner.aimOut.size(), 2u);
}

TEST_F(OtsTest, StopListenInsideAHandlerEndsTheWorkSafely) {
    const Connection c = Open(5190);
    // Stopping inside the handler for the first frame must stop the cutting: the second frame is
    // never handed out.
    owner.onAimOut = [&](std::int16_t, Bytes&) { ots.StopListen(); };
    c.client->Deliver(FlapFrame(2, 1, "a") + FlapFrame(2, 2, "b"));
    EXPECT_EQ(owner.aimOut.size(), 1u);
    EXPECT_EQ(ots.HighestSlot(), 0);
    std::string error;
    ASSERT_TRUE(ots.StartListen(1080, error));
    owner.onAimOut = nullptr;
    // This time the proxy is stopped from the handler for the first status event, which is the
    // Connecting event.
    owner.onSocketEvent = [&](std::int16_t, std::string&) { ots.StopListen(); };
    MemoryEndpoint* client = Accept();
    client->Deliver(Request(443, Remote) + "behind");
    EXPECT_EQ(ots.HighestSlot(), 0);
    // The bytes behind the request are not processed, and the client endpoint is gone.
    EXPECT_FALSE(client->Alive());
}

// ---- frames the owner sends while one arrival is handed out leave together

TEST_F(OtsTest, OtherSendsKeepTheirPlaceAmongFramesSentWhileAnArrivalIsHandedOut) {
    const Connection a = Open(5190);
    const Connection b = Open(5190);
    owner.onAimOut = [&](std::int16_t index, Bytes& frame) {
        if (frame == FlapFrame(2, 2, "two")) {
            Bytes raw = "raw"s;
            // While frame "two" is being handed out, the handler sends raw bytes on a, a frame to
            // b and a frame back toward a's client.
            ots.SendSock(1, index, raw);
            Bytes toB = FlapFrame(2, 0, "to b");
            ots.AIMToServer(b.index, toB);
            Bytes back = FlapFrame(2, 0, "back");
            ots.ServerToAIM(index, back);
        }
    };
    a.client->Deliver(FlapFrame(2, 1, "one") + FlapFrame(2, 2, "two") + FlapFrame(2, 3, "three"));
    // The raw bytes leave ahead of frame "two", which goes out only after its handler returns, and
    // frame "three" follows.
    EXPECT_EQ(a.server->TakeSent(), FlapFrame(2, 1, "one") + "raw" + FlapFrame(2, 2, "two") + FlapFrame(2, 3, "three"));
    // The frame sent to b is numbered by b's own counter.
    EXPECT_EQ(b.server->TakeSent(), FlapFrame(2, 1, "to b"));
    // The frame toward a's client is numbered by that direction's counter, so it gets 1.
    EXPECT_EQ(a.client->TakeSent(), FlapFrame(2, 1, "back"));
}

TEST_F(OtsTest, FramesSentBeforeTheOwnerClosesTheConnectionStillArrive) {
    // StopListen first: it starts the slots afresh, so both runs number their frames from 1.
    for (const bool stopEverything : {true, false}) {
        SCOPED_TRACE(stopEverything ? "StopListen" : "CloseSock");
        std::string error;
        ASSERT_TRUE(ots.StartListen(1080, error)) << error;
        owner.aimOut.clear();
        const Connection c = Open(5190);
        owner.onAimOut = [&](std::int16_t index, Bytes& frame) {
            if (frame == FlapFrame(2, 3, "three")) {
                // Closing happens while frame "three" is being handed out.
                stopEverything ? ots.StopListen() : ots.CloseSock(index);
            }
        };
        c.client->Deliver(FlapFrame(2, 1, "one") + FlapFrame(2, 2, "two") + FlapFrame(2, 3, "three") +
                          FlapFrame(2, 4, "four"));
        // Frames one and two, sent before the close, still reach the server; three and four do
        // not.
        EXPECT_EQ(c.server->TakeSent(), FlapFrame(2, 1, "one") + FlapFrame(2, 2, "two"));
        // Frame four is never handed out.
        EXPECT_EQ(owner.aimOut.size(), 3u);
        EXPECT_EQ(c.server->state, SocketState::Closed);
        owner.onAimOut = nullptr;
    }
}

// ---- back-pressure

TEST_F(OtsTest, SlowReaderPausesTheOtherSideUntilItsQueueDrains) {
    const Connection c = Open(443);
    c.server->HoldSending(true);
    // The chunks are 64 KiB each. The cap of 100 deliveries keeps the loop finite if pausing never
    // happens.
    const std::string chunk(64 << 10, 'c');
    int delivered = 0;
    while (!c.client->paused && delivered < 100) {
        c.client->Deliver(chunk);
        ++delivered;
    }
    ASSERT_TRUE(c.client->paused);
    EXPECT_GT(c.server->queued, OtsLimits::HighWaterMark);
    // Pausing happens after the chunk that crosses the mark, so the queue exceeds it by at most
    // one chunk.
    EXPECT_LE(c.server->queued, OtsLimits::HighWaterMark + static_cast<std::int64_t>(chunk.size()));
    const std::size_t eventsWhilePaused = owner.dataOut.size();
    c.client->Deliver("tail");
    // While paused, the proxy does not read "tail", so it is not reported yet.
    EXPECT_EQ(owner.dataOut.size(), eventsWhilePaused);
    // Leaving LowWaterMark + 1 bytes queued does not resume the client, but leaving exactly
    // LowWaterMark does.
    c.server->Drain(OtsLimits::LowWaterMark + 1);
    sockets.RunPosted();
    EXPECT_TRUE(c.client->paused);
    c.server->Drain(OtsLimits::LowWaterMark);
    sockets.RunPosted();
    EXPECT_FALSE(c.client->paused);
    std::string expected;
    for (int i = 0; i < delivered; ++i) {
        expected += chunk;
    }
    // Nothing is lost across the pause: "tail" follows all the chunks.
    EXPECT_EQ(c.server->TakeSent(), expected + "tail");
}

TEST_F(OtsTest, FrameQueueAboveTheMarkStopsCuttingUntilDrained) {
    const Connection c = Open(5190);
    c.client->HoldSending(true);
    // Twenty largest-size frames, all with sequence 0, arrive from the server in one burst while
    // the client side sends nothing.
    const std::string frame = FlapFrame(2, 0, std::string(65535, 'f'));
    std::string burst;
    for (int i = 0; i < 20; ++i) {
        burst += frame;
    }
    c.server->Deliver(burst);
    EXPECT_TRUE(c.server->paused);
    const std::size_t cut = owner.aimIn.size();
    // Cutting stops partway through because the client queue passes the mark.
    EXPECT_LT(cut, 20u);
    EXPECT_GT(cut, 0u);
    // Each drain lets the cutting go on until the queue is above the mark again.
    for (int round = 0; round < 20 && owner.aimIn.size() < 20u; ++round) {
        c.client->Drain(0);
        sockets.RunPosted();
    }
    EXPECT_EQ(owner.aimIn.size(), 20u);
    const std::string sent = c.client->TakeSent();
    ASSERT_EQ(sent.size(), burst.size());
    for (std::size_t i = 0; i < 20; ++i) {
        // All twenty frames arrive whole and in order, renumbered 1 to 20.
        EXPECT_EQ(FlapSequence(sent.substr(i * frame.size(), 6)), i + 1);
    }
}

} // namespace
} // namespace kestrelite
