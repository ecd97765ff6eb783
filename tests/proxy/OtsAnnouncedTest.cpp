// Which connections are the messenger's, on in-memory sockets: port 5190; a destination that a messenger server
// named as the next service, by address or by a name that the proxy looks up (a request waits for that lookup,
// but not for ever); a name a client asks for by SOCKS4a; and the messenger ports of the options.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "MemoryProxyTest.h"
#include "support/FlapFrames.h"
#include "support/Socks4Messages.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::FlapFrame;
using test::FlapSequence;
using test::LoginAnswer;
using test::NamedRequest;
using test::Request;

constexpr std::uint32_t AuthAddress = 0x0A000001; // 10.0.0.1
constexpr std::uint32_t BosAddress = 0x0A000009;  // 10.0.0.9

class OtsAnnouncedTest : public test::MemoryProxyTest {
protected:
    void SetUp() override {
        sockets.AddHost("bos.example", {BosAddress});
        sockets.AddHost("server.example", {BosAddress});
        Start();
    }

    struct Connection {
        MemoryEndpoint* client = nullptr;
        MemoryEndpoint* server = nullptr;
        std::int16_t index = 0;
    };

    // A client that sent request; the server side once it is connecting (nullptr before).
    Connection Ask(const std::string& request) {
        Connection c;
        c.client = Accept();
        EXPECT_NE(c.client, nullptr);
        c.index = static_cast<std::int16_t>(c.client->tag / 2);
        c.client->Deliver(request);
        MemoryEndpoint* server = EndpointOf(c.index, 1);
        c.server = server != nullptr && server->state == SocketState::Connecting ? server : nullptr;
        return c;
    }

    // A granted connection for request (the name looked up first when it names one).
    Connection Open(const std::string& request) {
        Connection c = Ask(request);
        sockets.RunPosted();
        c.server = EndpointOf(c.index, 1);
        EXPECT_EQ(c.server->state, SocketState::Connecting);
        c.server->CompleteConnect();
        c.client->TakeSent();
        return c;
    }

    // A login on port 5190 whose answer names service; the answer reaches the client renumbered.
    void LogIn(const std::string& service) {
        const Connection auth = Open(Request(5190, AuthAddress));
        auth.server->Deliver(LoginAnswer(service));
        const std::string got = auth.client->TakeSent();
        EXPECT_EQ(got.substr(6), LoginAnswer(service).substr(6)) << "the answer goes on unchanged";
        auth.client->PeerClose();
    }

    // Whether the connection is cut into frames both ways: renumbered (a slot counts on from its last connection's
    // numbers), handed to the owner whole.
    bool FramedBothWays(const Connection& c) {
        const std::size_t out = owner.aimOut.size();
        const std::size_t in = owner.aimIn.size();
        const std::uint16_t nextUp = ots->Slot(c.index).ServerSeq + 1;
        const std::uint16_t nextDown = ots->Slot(c.index).ClientSeq + 1;
        c.client->Deliver(FlapFrame(1, 0x4444, "\x00\x00\x00\x01"s));
        c.server->Deliver(FlapFrame(1, 0x5555, "\x00\x00\x00\x01"s));
        const std::string up = c.server->TakeSent();
        const std::string down = c.client->TakeSent();
        return owner.aimOut.size() == out + 1 && owner.aimIn.size() == in + 1 && up.size() == 10 && down.size() == 10 &&
               FlapSequence(up) == nextUp && FlapSequence(down) == nextDown;
    }
};

TEST_F(OtsAnnouncedTest, ADestinationTheLoginAnswerNamedIsTheMessengersFromItsFirstByte) {
    LogIn("10.0.0.9:5191");
    const Connection bos = Open(Request(5191, BosAddress));
    EXPECT_TRUE(FramedBothWays(bos));
    EXPECT_EQ(ots->WhyFramed(bos.index), MessengerReason::Announced);
    EXPECT_TRUE(ots->Framed(bos.index));
    EXPECT_EQ(owner.messenger.back(), std::make_pair(bos.index, MessengerReason::Announced));

    // The same address on another port, and another address on that port, were not named.
    const Connection otherPort = Open(Request(5192, BosAddress));
    const Connection otherAddress = Open(Request(5191, AuthAddress));
    for (const Connection* raw : {&otherPort, &otherAddress}) {
        EXPECT_FALSE(FramedBothWays(*raw));
        EXPECT_EQ(ots->WhyFramed(raw->index), MessengerReason::None);
    }
}

TEST_F(OtsAnnouncedTest, PortFiveOneNineZeroStaysTheMessengersWhateverWasNamed) {
    const Connection c = Open(Request(5190, AuthAddress));
    EXPECT_TRUE(FramedBothWays(c));
    EXPECT_EQ(ots->WhyFramed(c.index), MessengerReason::FlapPort);
    EXPECT_EQ(owner.messenger, (std::vector<std::pair<std::int16_t, MessengerReason>>{{1, MessengerReason::FlapPort}}));
}

TEST_F(OtsAnnouncedTest, AnAnnouncementCountsForTenMinutes) {
    LogIn("10.0.0.9:5191");
    sockets.AdvanceClock(600000);
    EXPECT_EQ(ots->WhyFramed(Open(Request(5191, BosAddress)).index), MessengerReason::Announced);
    sockets.AdvanceClock(1);
    EXPECT_EQ(ots->WhyFramed(Open(Request(5191, BosAddress)).index), MessengerReason::None);
}

TEST_F(OtsAnnouncedTest, ARequestWaitsForTheLookupOfANameTheServerNamed) {
    LogIn("bos.example:5191"); // its lookup answers when the posted work runs
    Connection bos = Ask(Request(5191, BosAddress));
    EXPECT_EQ(bos.server, nullptr) << "connected before the name was looked up";
    sockets.RunPosted();
    bos.server = EndpointOf(bos.index, 1);
    ASSERT_EQ(bos.server->state, SocketState::Connecting);
    EXPECT_EQ(bos.server->remoteHost, "10.0.0.9");
    bos.server->CompleteConnect();
    EXPECT_EQ(bos.client->TakeSent(), test::Grant(5191, BosAddress));
    EXPECT_TRUE(FramedBothWays(bos));
    EXPECT_EQ(ots->WhyFramed(bos.index), MessengerReason::Announced);
    // Requests on other ports never wait.
    EXPECT_NE(Ask(Request(443, BosAddress)).server, nullptr);
}

TEST_F(OtsAnnouncedTest, ARequestWaitsForASlowLookupTwoSecondsAtMost) {
    LogIn("bos.example:5191");
    Connection bos = Ask(Request(5191, BosAddress));
    sockets.AdvanceClock(OtsLimits::AnnouncementWaitMilliseconds - 1000);
    EXPECT_EQ(EndpointOf(bos.index, 1)->state, SocketState::Closed);
    sockets.AdvanceClock(1000);
    bos.server = EndpointOf(bos.index, 1);
    ASSERT_EQ(bos.server->state, SocketState::Connecting);
    bos.server->CompleteConnect();
    EXPECT_EQ(bos.client->TakeSent(), test::Grant(5191, BosAddress));
    EXPECT_EQ(ots->WhyFramed(bos.index), MessengerReason::None) << "not known to be the messenger's in time";
    EXPECT_TRUE(owner.messenger.size() == 1) << "only the login was the messenger's";
}

TEST_F(OtsAnnouncedTest, ANameWhoseLookupIsRefusedCountsAsOneThatDidNotResolve) {
    sockets.RefuseLookups(true); // too many lookups under way
    LogIn("bos.example:5191");
    sockets.RefuseLookups(false);
    const Connection bos = Ask(Request(5191, BosAddress));
    EXPECT_NE(bos.server, nullptr) << "the request waits for a lookup that never started";
    EXPECT_EQ(ots->WhyFramed(bos.index), MessengerReason::None);
}

TEST_F(OtsAnnouncedTest, AClientThatAsksForTheNamedHostByNameIsTheMessengers) {
    LogIn("BOS.example:5191");
    const Connection byName = Open(NamedRequest(5191, "bos.example"));
    EXPECT_EQ(byName.server->remoteHost, "10.0.0.9");
    EXPECT_TRUE(FramedBothWays(byName));
    EXPECT_EQ(ots->WhyFramed(byName.index), MessengerReason::Announced);
    const Connection otherName = Open(NamedRequest(5191, "server.example"));
    EXPECT_EQ(ots->WhyFramed(otherName.index), MessengerReason::None);
}

TEST_F(OtsAnnouncedTest, ARedirectOnAnAnnouncedConnectionIsFollowedToo) {
    LogIn("10.0.0.9:5191");
    const Connection bos = Open(Request(5191, BosAddress));
    bos.server->Deliver(test::RedirectAnswer("10.0.0.9:5192"));
    EXPECT_EQ(ots->WhyFramed(Open(Request(5192, BosAddress)).index), MessengerReason::Announced);
}

TEST_F(OtsAnnouncedTest, AnAnnouncementFromAClientOrOnARawConnectionCountsForNothing) {
    // The client's own frames are not answers; a raw connection's bytes are not frames.
    const Connection auth = Open(Request(5190, AuthAddress));
    auth.client->Deliver(LoginAnswer("10.0.0.9:5191"));
    const Connection raw = Open(Request(443, AuthAddress));
    raw.server->Deliver(LoginAnswer("10.0.0.9:5193"));
    EXPECT_EQ(ots->WhyFramed(Open(Request(5191, BosAddress)).index), MessengerReason::None);
    EXPECT_EQ(ots->WhyFramed(Open(Request(5193, BosAddress)).index), MessengerReason::None);
}

TEST_F(OtsAnnouncedTest, TheMessengerPortsAreTheMessengersFromTheNextRequestOn) {
    const Connection before = Open(Request(6000, AuthAddress));
    ots->SetMessengerPorts({6000, 6001});
    const Connection after = Open(Request(6000, AuthAddress));
    EXPECT_EQ(ots->WhyFramed(before.index), MessengerReason::None);
    EXPECT_EQ(ots->WhyFramed(after.index), MessengerReason::Listed);
    EXPECT_TRUE(FramedBothWays(after));
    EXPECT_FALSE(FramedBothWays(before));
}

} // namespace
} // namespace kestrelite
