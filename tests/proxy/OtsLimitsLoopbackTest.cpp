// The proxy's limits on real loopback connections: running out of descriptors, a client slow to ask, a destination
// slow to answer, a table full of raw connections when the messenger comes, one connection too many, and a client
// that asks the proxy for itself.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTcpServer>

#include "LoopbackServer.h"
#include "RecordingOwner.h"
#include "support/Socks4Messages.h"
#include "platform/socket/NativeSocketFactory.h"
#include "proxy/Ots.h"
#include "support/EventLoop.h"
#include "support/FlapFrames.h"
#include "support/RawLoopbackClient.h"

namespace kestrelite {
namespace {

using test::EnsureApplication;
using test::FlapFrame;
using test::FlapServer;
using test::Grant;
using test::LoopbackServer;
using test::Rejection;
using test::Request;
using test::RunFor;
using test::WaitUntil;

// Lowers the process's soft limit of open descriptors while it lives, and takes every free number below the new limit,
// so no descriptor is free while those open work on. Exhausted puts the limit just above the highest one open.
class DescriptorShortage {
public:
    static constexpr rlim_t Exhausted = RLIM_INFINITY;

    explicit DescriptorShortage(rlim_t limit) {
        ::getrlimit(RLIMIT_NOFILE, &saved_);
        rlimit lowered = saved_;
        lowered.rlim_cur = limit == Exhausted ? HighestOpen() + 1 : limit;
        lowered_ = ::setrlimit(RLIMIT_NOFILE, &lowered) == 0;
        fillers_.reserve(4096);
        while (lowered_ && fillers_.size() < fillers_.capacity()) {
            const int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
            if (fd < 0) {
                break;
            }
            fillers_.push_back(fd);
        }
    }
    ~DescriptorShortage() {
        for (const int fd : fillers_) {
            ::close(fd);
        }
        ::setrlimit(RLIMIT_NOFILE, &saved_);
    }
    DescriptorShortage(const DescriptorShortage&) = delete;
    DescriptorShortage& operator=(const DescriptorShortage&) = delete;

    bool Lowered() const { return lowered_; }

private:
    static rlim_t HighestOpen() {
        rlim_t highest = 0;
        for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
            highest = std::max<rlim_t>(highest, std::stoul(entry.path().filename().string()));
        }
        return highest;
    }

    rlimit saved_{};
    bool lowered_ = false;
    std::vector<int> fillers_;
};

// A raw client socket, closed with the test.
class RawClient {
public:
    explicit RawClient(std::uint16_t port) : fd_(ConnectRawToLoopback(port)) {}
    ~RawClient() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    bool Connected() const { return fd_ >= 0; }
    void Send(const std::string& bytes) const { ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL); }
    // Runs the event loop until n bytes came (or the connection ended) and returns what came.
    std::string Read(std::size_t n) {
        WaitUntil([&] {
            Take();
            return received_.size() >= n || ended_;
        });
        return received_;
    }
    // Runs the event loop until the proxy ended the connection; false when it did not.
    bool WaitForEnd() {
        return WaitUntil([&] {
            Take();
            return ended_;
        });
    }

private:
    void Take() {
        char buffer[256];
        for (;;) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, MSG_DONTWAIT);
            if (got > 0) {
                received_.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            ended_ = ended_ || got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK);
            return;
        }
    }

    int fd_;
    std::string received_;
    bool ended_ = false;
};

// A listener with a backlog of one that never accepts, its backlog filled: a connect to it is never answered.
class SilentServer {
public:
    SilentServer() {
        listener_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (::bind(listener_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(listener_, 0) != 0 ||
            ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
            return;
        }
        port_ = ntohs(address.sin_port);
        filler_ = ConnectRawToLoopback(port_);
    }
    ~SilentServer() {
        ::close(filler_);
        ::close(listener_);
    }
    SilentServer(const SilentServer&) = delete;
    SilentServer& operator=(const SilentServer&) = delete;

    /// The port, or 0 when the server could not be set up.
    std::uint16_t Port() const { return filler_ >= 0 ? port_ : 0; }

private:
    int listener_ = -1;
    int filler_ = -1;
    std::uint16_t port_ = 0;
};

class OtsLimitsLoopbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void Start(OtsLimits limits = {}) {
        ots = std::make_unique<Ots>(sockets, owner, limits);
        owner.ots = ots.get();
        std::string error;
        ASSERT_TRUE(ots->StartListen(0, error)) << error;
        proxyPort = ots->ListeningPort();
        ASSERT_TRUE(destination.listen(QHostAddress::LocalHost, 0));
    }

    // Asks the proxy for the destination server and expects the grant.
    void ExpectServed(RawClient& client) {
        ASSERT_TRUE(client.Connected());
        client.Send(Request(destination.serverPort()));
        EXPECT_EQ(client.Read(8), Grant(destination.serverPort()));
    }

    // Opens raw connections to the echo server until count were granted, the first one idle longest. The proxy
    // closes none of them on the way unless the messenger's reserve asks it to.
    std::vector<std::unique_ptr<RawClient>> OpenRaw(int count) {
        std::vector<std::unique_ptr<RawClient>> clients;
        for (int i = 0; i < count; ++i) {
            auto& client = clients.emplace_back(std::make_unique<RawClient>(proxyPort));
            EXPECT_TRUE(client->Connected());
            client->Send(Request(echo.Port()));
            EXPECT_EQ(client->Read(8), Grant(echo.Port()));
            RunFor(5); // the proxy's clock counts milliseconds: activities a few apart have an order
        }
        return clients;
    }

    // Sends a byte through a raw connection and waits for its echo, which makes the connection the latest active.
    static void Touch(RawClient& client, char byte) {
        const std::string before = client.Read(0);
        client.Send(std::string(1, byte));
        EXPECT_EQ(client.Read(before.size() + 1), before + byte);
        RunFor(5);
    }

    // Asks the proxy for the messenger's server and expects the grant, then a frame each way, renumbered.
    void ExpectMessengerServed(RawClient& client, LoopbackServer& server, std::uint32_t address) {
        ASSERT_TRUE(client.Connected());
        client.Send(Request(5190, address));
        ASSERT_EQ(client.Read(8), Grant(5190, address));
        client.Send(FlapFrame(1, 0x4F21, "hello"));
        ASSERT_TRUE(
            WaitUntil([&] { return !server.received.empty() && server.received.back() == FlapFrame(1, 1, "hello"); }));
        server.connections.back()->write(QByteArray::fromStdString(FlapFrame(2, 0x9999, "welcome")));
        EXPECT_EQ(client.Read(8 + 6 + 7), Grant(5190, address) + FlapFrame(2, 1, "welcome"));
    }

    NativeSocketFactory sockets;
    RecordingOwner owner;
    std::unique_ptr<Ots> ots;
    std::uint16_t proxyPort = 0;
    QTcpServer destination;
    LoopbackServer echo{true};
};

TEST_F(OtsLimitsLoopbackTest, AClientThatComesWhileNoDescriptorIsFreeIsClosedAtOnceAndTheListenerRests) {
    Start();
    // Connected before the shortage: the connection waits in the listener's backlog.
    RawClient early(proxyPort);
    ASSERT_TRUE(early.Connected());
    {
        DescriptorShortage shortage(DescriptorShortage::Exhausted);
        ASSERT_TRUE(shortage.Lowered());
        EXPECT_TRUE(early.WaitForEnd());
        EXPECT_EQ(early.Read(1), "");
        // A listener whose notifier stayed on would try to accept at every turn of the event loop.
        const std::int64_t calls = sockets.AcceptCalls();
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents();
        }
        EXPECT_EQ(sockets.AcceptCalls(), calls);
    }
    EXPECT_TRUE(owner.events.empty());
    EXPECT_EQ(ots->HighestSlot(), 0);
    RawClient later(proxyPort);
    ExpectServed(later);
    EXPECT_EQ(owner.events, std::vector<std::string>{"1 Connecting: 127.0.0.1"});
}

TEST_F(OtsLimitsLoopbackTest, WithNoDescriptorAtAllTheListenerBacksOffAndServesTheClientOnceThereAreSome) {
    // The lowest numbers are taken while the proxy starts, so its descriptors, the one it holds in reserve included,
    // lie above the limit set below: once given up, the reserve cannot be had again.
    constexpr int Limit = 64;
    std::vector<int> low;
    for (int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC); fd >= 0; fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) {
        if (fd >= Limit) {
            ::close(fd);
            break;
        }
        low.push_back(fd);
    }
    Start();
    RawClient client(proxyPort);
    ASSERT_TRUE(client.Connected());
    for (const int fd : low) {
        ::close(fd);
    }
    std::int64_t calls = 0;
    {
        DescriptorShortage shortage(Limit);
        ASSERT_TRUE(shortage.Lowered());
        const std::int64_t before = sockets.AcceptCalls();
        ASSERT_TRUE(WaitUntil([&] { return sockets.AcceptCalls() > before; })) << "the listener never tried";
        // A listener whose notifier stayed on would try to accept at every turn of the event loop; this one tries
        // again only after a rest.
        const std::int64_t first = sockets.AcceptCalls();
        for (int i = 0; i < 200; ++i) {
            QCoreApplication::processEvents();
        }
        calls = sockets.AcceptCalls() - first;
    }
    EXPECT_LE(calls, 20);
    EXPECT_TRUE(owner.events.empty());
    ExpectServed(client);
}

TEST_F(OtsLimitsLoopbackTest, AClientThatSendsNoRequestIsClosedWhenItsTimeIsUp) {
    Start({.handshakeMilliseconds = 200});
    RawClient idle(proxyPort);
    RawClient halfway(proxyPort);
    ASSERT_TRUE(WaitUntil([&] { return ots->HighestSlot() == 2; }));
    halfway.Send(Request(destination.serverPort()).substr(0, 6));
    EXPECT_TRUE(idle.WaitForEnd());
    EXPECT_TRUE(halfway.WaitForEnd());
    EXPECT_EQ(idle.Read(1), "");
    EXPECT_EQ(halfway.Read(1), "");
    EXPECT_EQ(owner.events, (std::vector<std::string>{
                                "1 Local Socking Failure: SOCKS4 request not received in time", "1 ConnectionClosed",
                                "2 Local Socking Failure: SOCKS4 request not received in time", "2 ConnectionClosed"}));
}

TEST_F(OtsLimitsLoopbackTest, AConnectThatIsNeverAnsweredIsRejectedWhenItsTimeIsUp) {
    SilentServer silent;
    ASSERT_NE(silent.Port(), 0);
    Start({.connectMilliseconds = 300});
    RawClient client(proxyPort);
    client.Send(Request(silent.Port()));
    EXPECT_EQ(client.Read(8), Rejection(silent.Port()));
    EXPECT_TRUE(client.WaitForEnd());
    EXPECT_EQ(owner.events,
              (std::vector<std::string>{"1 Connecting: 127.0.0.1", "1 Socket Error: Connection timed out (127.0.0.1)",
                                        "1 ConnectionClosed"}));
}

TEST_F(OtsLimitsLoopbackTest, TheMessengerGetsInWhenRawConnectionsFillTheTable) {
    std::uint32_t address = 0;
    const std::unique_ptr<LoopbackServer> messengerServer = FlapServer(address);
    ASSERT_NE(messengerServer, nullptr);
    ASSERT_TRUE(echo.Listening());
    Start({.maxConnections = 4, .messengerReserve = 0});
    std::vector<std::unique_ptr<RawClient>> raw = OpenRaw(4);
    // The second is left idle longest: neither the first opened nor the first slot.
    for (const std::size_t i : {0, 2, 3}) {
        Touch(*raw[i], 'a');
    }
    owner.events.clear();

    RawClient messenger(proxyPort);
    ExpectMessengerServed(messenger, *messengerServer, address);
    EXPECT_TRUE(raw[1]->WaitForEnd());
    ASSERT_GE(owner.events.size(), 2u);
    EXPECT_EQ(owner.events[0], "2 Closed to make room for a new connection");
    EXPECT_EQ(owner.events[1], "2 ConnectionClosed");
    for (const std::size_t i : {0, 2, 3}) {
        SCOPED_TRACE(i);
        Touch(*raw[i], 'b');
    }
}

TEST_F(OtsLimitsLoopbackTest, RawConnectionsLeaveTheReservedSlotToTheMessenger) {
    std::uint32_t address = 0;
    const std::unique_ptr<LoopbackServer> messengerServer = FlapServer(address);
    ASSERT_NE(messengerServer, nullptr);
    ASSERT_TRUE(echo.Listening());
    Start({.maxConnections = 4, .messengerReserve = 1});
    std::vector<std::unique_ptr<RawClient>> raw = OpenRaw(3);
    Touch(*raw[0], 'a');
    // The fourth raw connection would take the messenger's slot: the one idle longest goes instead.
    raw.push_back(std::make_unique<RawClient>(proxyPort));
    raw[3]->Send(Request(echo.Port()));
    EXPECT_EQ(raw[3]->Read(8), Grant(echo.Port()));
    EXPECT_TRUE(raw[1]->WaitForEnd());
    owner.events.clear();

    RawClient messenger(proxyPort);
    ExpectMessengerServed(messenger, *messengerServer, address);
    // Nothing was closed for it.
    ASSERT_EQ(owner.events.size(), 1u);
    EXPECT_EQ(owner.events[0].rfind("2 Connecting: ", 0), 0u) << owner.events[0];
    for (const std::size_t i : {0, 2, 3}) {
        SCOPED_TRACE(i);
        Touch(*raw[i], 'b');
    }
}

TEST_F(OtsLimitsLoopbackTest, AConnectionBeyondAFullTableOfMessengerConnectionsIsClosedAtOnce) {
    std::uint32_t address = 0;
    const std::unique_ptr<LoopbackServer> messengerServer = FlapServer(address);
    ASSERT_NE(messengerServer, nullptr);
    Start({.maxConnections = 2});
    auto first = std::make_unique<RawClient>(proxyPort);
    RawClient second(proxyPort);
    for (RawClient* client : {first.get(), &second}) {
        ASSERT_TRUE(client->Connected());
        client->Send(Request(5190, address));
        EXPECT_EQ(client->Read(8), Grant(5190, address));
    }
    const std::vector<std::string> eventsBefore = owner.events;
    RawClient third(proxyPort);
    EXPECT_TRUE(third.WaitForEnd());
    EXPECT_EQ(third.Read(1), "");
    EXPECT_EQ(owner.events, eventsBefore);
    EXPECT_EQ(ots->HighestSlot(), 2);
    // Once a connection has ended there is room again.
    first.reset();
    ASSERT_TRUE(WaitUntil([&] { return ots->Connection(1) == 0; }));
    RawClient fourth(proxyPort);
    ExpectServed(fourth);
    EXPECT_EQ(ots->HighestSlot(), 2);
}

TEST_F(OtsLimitsLoopbackTest, AClientThatAsksForTheProxyItselfIsRefusedAndNoSecondConnectionAppears) {
    Start();
    for (const std::uint32_t address : {test::Localhost, 0u}) {
        SCOPED_TRACE(address);
        owner.events.clear();
        RawClient client(proxyPort);
        client.Send(Request(proxyPort, address));
        EXPECT_EQ(client.Read(8), Rejection(proxyPort, address));
        EXPECT_TRUE(client.WaitForEnd());
        EXPECT_EQ(owner.events,
                  (std::vector<std::string>{"1 Refused: the destination is this proxy", "1 ConnectionClosed"}));
        RunFor(50);
        EXPECT_EQ(ots->HighestSlot(), 1);
    }
}

} // namespace
} // namespace kestrelite
