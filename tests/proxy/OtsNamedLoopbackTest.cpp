// Requests that name their host (SOCKS4a) through the proxy on the native sockets and the system's resolver:
// "localhost" reaches a loopback echo server, a .invalid name is rejected, and curl's SOCKS4a gets its page.

#include "proxy/Ots.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStandardPaths>
#include <QTcpSocket>

#include "CurlThroughProxy.h"
#include "LoopbackServer.h"
#include "RecordingOwner.h"
#include "support/Socks4Messages.h"
#include "platform/socket/NativeSocketFactory.h"
#include "support/EventLoop.h"
#include "support/Loopback.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::EnsureApplication;
using test::LoopbackServer;
using test::NamedRequest;
using test::ReadExactly;
using test::RunFor;
using test::WaitUntil;

// A resolver that is slow to answer must not fail a test, only one that never answers.
constexpr int GenerousLookupMs = 60000;

// Unlike OtsLoopbackTest it has no parameter and leaves owner.relaysRaw at its default.
class OtsNamedLoopbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        owner.ots = &ots;
        std::string error;
        ASSERT_TRUE(ots.StartListen(0, error)) << error;
        proxyPort = ots.ListeningPort();
        ASSERT_NE(proxyPort, 0);
    }

    // A client connected to the proxy that has sent request.
    std::unique_ptr<QTcpSocket> Ask(const std::string& request) {
        // No reply is awaited here, because it only comes after the name lookup and may be a
        // rejection. Each test reads it with GenerousLookupMs.
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, proxyPort);
        EXPECT_TRUE(WaitUntil([&] { return client->state() == QAbstractSocket::ConnectedState; }));
        client->write(request.data(), static_cast<qint64>(request.size()));
        return client;
    }

    bool Saw(const std::string& event) const {
        return std::find(owner.events.begin(), owner.events.end(), event) != owner.events.end();
    }

    NativeSocketFactory sockets;
    RecordingOwner owner;
    Ots ots{sockets, owner};
    std::uint16_t proxyPort = 0;
};

TEST_F(OtsNamedLoopbackTest, LocalhostReachesTheEchoServerAndIsGrantedWithTheRequestsBytes) {
    LoopbackServer server(true);
    ASSERT_TRUE(server.Listening());
    auto client = Ask(NamedRequest(server.Port(), "localhost") + "sent with the request");
    EXPECT_EQ(ReadExactly(*client, 8, GenerousLookupMs), test::Grant(server.Port(), 0x00000001));
    // 21 bytes is "sent with the request": the bytes behind the request come back from the echo
    // server after the grant.
    EXPECT_EQ(ReadExactly(*client, 21, 10000), "sent with the request");
    client->write("and after");
    EXPECT_EQ(ReadExactly(*client, 9, 10000), "and after");
    // Only Connecting is raised, because a successful connect adds no event.
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 Connecting: localhost"});
    // DestHost holds the resolved address, not the name.
    EXPECT_EQ(ots.Slot(1).DestHost, "127.0.0.1");
    EXPECT_EQ(server.connections.size(), 1u);
}

TEST_F(OtsNamedLoopbackTest, ANameThatCannotResolveIsRejectedAndClosed) {
    auto client = Ask(NamedRequest(80, "nonexistent.invalid"));
    // The rejection keeps the request's port 80 and its address 0.0.0.1.
    EXPECT_EQ(ReadExactly(*client, 8, GenerousLookupMs), test::Rejection(80, 0x00000001));
    ASSERT_TRUE(WaitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Connecting: nonexistent.invalid",
                                        "1 Socket Error: Host not found (nonexistent.invalid)", "1 ConnectionClosed"}));
}

TEST_F(OtsNamedLoopbackTest, LocalhostOnTheProxysOwnPortIsRefusedAndNoSecondConnectionAppears) {
    // Asks for localhost at the proxy's own listening port.
    auto client = Ask(NamedRequest(proxyPort, "localhost"));
    EXPECT_EQ(ReadExactly(*client, 8, GenerousLookupMs), test::Rejection(proxyPort, 0x00000001));
    ASSERT_TRUE(WaitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Connecting: localhost", "1 Refused: the destination is this proxy",
                                        "1 ConnectionClosed"}));
    // Had the proxy connected to itself, it would have accepted that as a second connection. After
    // 50 ms HighestSlot is still 1.
    RunFor(50);
    EXPECT_EQ(ots.HighestSlot(), 1);
}

TEST_F(OtsNamedLoopbackTest, CurlFetchesAPageThroughTheProxyByHostName) {
    if (QStandardPaths::findExecutable("curl").isEmpty()) {
        GTEST_SKIP() << "curl is not installed";
    }
    const std::string body = "a page reached by name\n";
    // With --socks4a, curl sends the name localhost for the proxy to resolve, instead of an
    // address.
    const std::optional<test::CurlFetch> fetch = test::CurlThroughProxy(proxyPort, "--socks4a", "localhost", body, 60);
    ASSERT_TRUE(fetch.has_value()) << "curl did not end";
    EXPECT_EQ(fetch->exitCode, 0) << fetch->errors;
    EXPECT_EQ(fetch->page, body);
    EXPECT_EQ(fetch->request.rfind("GET /page HTTP/1.1\r\n", 0), 0u) << fetch->request;
    EXPECT_TRUE(Saw("1 Connecting: localhost"));
}

} // namespace
} // namespace kestrelite
