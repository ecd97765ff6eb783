// The queue budget through Ots on real loopback sockets: connections whose servers never read hold no more than
// their own threshold, together no more than the budget and a little, and meanwhile another connection flows (a
// download in reads as large as its share allows) and a stalled one whose server starts reading goes on to its end.

#include "proxy/Ots.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "platform/socket/NativeSocketFactory.h"
#include "proxy/OtsOwner.h"
#include "support/EventLoop.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::EnsureApplication;
using test::RunFor;
using test::WaitUntil;

// Small figures, so a few stalled connections spend the budget: 1 MiB in all, 256 KiB per queue, on at 64 KiB.
constexpr QueueBudget::Limits Queues{1 << 20, 256 << 10, 64 << 10, OtsLimits::SpentReadSize};
constexpr int Stalled = 6;
// Each client has this much to send: far more than the system's buffers and the proxy's queue take together.
constexpr std::int64_t ToSend = 32 << 20;

// Sends everything straight on, like the main object when nothing is captured.
class Relay : public OtsOwner {
public:
    void AIMIn(std::int16_t Index, Bytes& data) override { ots->ServerToAIM(Index, data); }
    void AIMOut(std::int16_t Index, Bytes& data) override { ots->AIMToServer(Index, data); }
    void DataIn(std::int16_t Index, std::uint16_t, Bytes& data) override {
        largestIn = std::max(largestIn, static_cast<std::int64_t>(data.size()));
        ots->SendSock(0, Index, data);
    }
    void DataOut(std::int16_t Index, std::uint16_t, Bytes& data) override { ots->SendSock(1, Index, data); }
    bool RelaysRawBytesUnchanged() const override { return raw; }
    void SocketEvent(std::int16_t, std::string&) override {}
    void ConnectionClosed(std::int16_t) override {}

    Ots* ots = nullptr;
    bool raw = false;
    std::int64_t largestIn = 0; // the largest read from a server handed over, when relayed through the owner
};

class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int Get() const { return fd_; }

private:
    int fd_;
};

sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

// A server on 127.0.0.1 that accepts and never reads; its connections take in little (a small receive buffer).
class StalledServer {
public:
    StalledServer() : listener_(::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0)) {
        const int small = 16 << 10;
        ::setsockopt(listener_.Get(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in address = Loopback(0);
        ::bind(listener_.Get(), reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(listener_.Get(), 16);
        socklen_t length = sizeof address;
        ::getsockname(listener_.Get(), reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
    }
    std::uint16_t Port() const { return port_; }
    // Takes in the connections waiting; returns how many it holds.
    std::size_t AcceptWaiting() {
        for (;;) {
            const int fd = ::accept4(listener_.Get(), nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                return connections.size();
            }
            connections.emplace_back(fd);
        }
    }
    std::vector<Descriptor> connections;

private:
    Descriptor listener_;
    std::uint16_t port_ = 0;
};

// A non-blocking client that has connected through the proxy to 127.0.0.1:port and read the grant.
Descriptor OpenThrough(std::uint16_t proxyPort, std::uint16_t port) {
    Descriptor client(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const sockaddr_in address = Loopback(proxyPort);
    EXPECT_EQ(::connect(client.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    const std::string request = "\x04\x01"s + static_cast<char>(port >> 8) + static_cast<char>(port & 0xFF) // CONNECT
                                + "\x7F\x00\x00\x01"s                                                       // 127.0.0.1
                                + "t\0"s;                                                                   // user id
    EXPECT_EQ(::send(client.Get(), request.data(), request.size(), MSG_NOSIGNAL), 10);
    std::string grant;
    WaitUntil([&] {
        char byte[8];
        const ssize_t got = ::recv(client.Get(), byte, 8 - grant.size(), MSG_DONTWAIT);
        if (got > 0) {
            grant.append(byte, static_cast<std::size_t>(got));
        }
        return grant.size() == 8;
    });
    EXPECT_EQ(grant, "\x00\x5A"s + request.substr(2, 6));
    return client;
}

// Writes to fd what the system takes now, up to what is left of ToSend; returns the bytes written.
std::int64_t WriteWhatFits(int fd, std::int64_t& sent) {
    static const std::string block(64 << 10, 'x');
    std::int64_t written = 0;
    while (sent < ToSend) {
        const auto n = static_cast<std::size_t>(std::min<std::int64_t>(ToSend - sent, block.size()));
        const ssize_t got = ::send(fd, block.data(), n, MSG_DONTWAIT | MSG_NOSIGNAL);
        if (got <= 0) {
            break;
        }
        sent += got;
        written += got;
    }
    return written;
}

// Reads and throws away what fd holds now; returns the bytes read.
std::int64_t ReadWhatWaits(int fd) {
    static std::string block(256 << 10, '\0');
    std::int64_t total = 0;
    for (;;) {
        const ssize_t got = ::recv(fd, block.data(), block.size(), MSG_DONTWAIT);
        if (got <= 0) {
            return total;
        }
        total += got;
    }
}

// Every test runs with raw bytes relayed through the owner, and moved inside the system by the proxy itself.
class OtsBudgetLoopbackTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        relay.ots = &ots;
        relay.raw = GetParam();
        std::string error;
        ASSERT_TRUE(ots.StartListen(0, error)) << error;
        for (int i = 0; i < Stalled; ++i) {
            clients.push_back(OpenThrough(ots.ListeningPort(), server.Port()));
            sent.push_back(0);
        }
        ASSERT_TRUE(WaitUntil([&] { return server.AcceptWaiting() == Stalled; }));
        // Every client writes until the proxy stops taking its bytes for a while: every buffer on the way is full.
        int stillFor = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                std::int64_t written = 0;
                for (int i = 0; i < Stalled; ++i) {
                    written += WriteWhatFits(clients[i].Get(), sent[i]);
                }
                RunFor(20);
                stillFor = written == 0 ? stillFor + 1 : 0;
                return stillFor >= 15;
            },
            60000));
        for (int i = 0; i < Stalled; ++i) {
            ASSERT_LT(sent[i], ToSend) << "client " << i << " was never held back";
        }
    }

    NativeSocketFactory sockets;
    Relay relay;
    Ots ots{sockets, relay, OtsLimits{.queues = Queues}};
    StalledServer server;
    std::vector<Descriptor> clients;
    std::vector<std::int64_t> sent;
};

TEST_P(OtsBudgetLoopbackTest, StalledConnectionsHoldTheirThresholdAndTogetherTheBudgetAndLittleMore) {
    // Every stalled queue pauses its reader above 256 KiB; one read of at most 256 KiB came before the pause.
    for (std::int16_t slot = 1; slot <= ots.HighestSlot(); ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        EXPECT_LE(ots.QueuedBytes(slot), 512 << 10);
    }
    EXPECT_GT(ots.QueuedBytes(), 1 << 20) << "the stalled connections never spent the budget";
    // Over the budget by at most its reserve for shares (a sixteenth and one threshold: connections that passed their
    // bytes on until they stalled too), one read of 256 KiB before it was spent, then one read per connection of at
    // most its share or 16 KiB (the shares together at most the budget again).
    constexpr std::int64_t Most = (1 << 20) + (64 << 10) + (256 << 10) + (256 << 10) + (1 << 20) + Stalled * (16 << 10);
    EXPECT_LE(ots.QueuedBytes(), Most);
    // What the sockets really hold: the queues counted, plus at most 4 KiB read ahead by each paused socket.
    EXPECT_LE(sockets.HeldBytes(), Most + Stalled * (4 << 10));
}

TEST_P(OtsBudgetLoopbackTest, AnotherConnectionFlowsWhileStalledOnesSpendTheBudget) {
    StalledServer echoServer;
    Descriptor client = OpenThrough(ots.ListeningPort(), echoServer.Port());
    ASSERT_TRUE(WaitUntil([&] { return echoServer.AcceptWaiting() == 1; }));
    const int far = echoServer.connections[0].Get();
    // 4 MiB to the server, which reads everything; each piece read is sent back, and the client reads it all.
    constexpr std::int64_t Total = 4 << 20;
    std::int64_t clientSent = 0;
    std::int64_t serverGot = 0;
    std::int64_t clientGot = 0;
    std::int64_t echoed = 0;
    const std::string block(64 << 10, 'e');
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::int64_t n = std::min<std::int64_t>(Total - clientSent, block.size());
            if (n > 0) {
                const ssize_t got = ::send(client.Get(), block.data(), static_cast<std::size_t>(n), MSG_DONTWAIT);
                clientSent += got > 0 ? got : 0;
            }
            serverGot += ReadWhatWaits(far);
            if (echoed < serverGot) {
                const auto m = static_cast<std::size_t>(std::min<std::int64_t>(serverGot - echoed, block.size()));
                const ssize_t got = ::send(far, block.data(), m, MSG_DONTWAIT | MSG_NOSIGNAL);
                echoed += got > 0 ? got : 0;
            }
            clientGot += ReadWhatWaits(client.Get());
            EXPECT_GT(ots.QueuedBytes(), 1 << 20) << "the budget was not spent all along";
            RunFor(1);
            return clientGot == Total;
        },
        60000))
        << serverGot << " at the server, " << clientGot << " back at the client of " << Total;
    EXPECT_EQ(serverGot, Total);
}

TEST_P(OtsBudgetLoopbackTest, ADownloadBesideStalledConnectionsIsReadInPiecesOfItsShare) {
    StalledServer sourceServer;
    Descriptor client = OpenThrough(ots.ListeningPort(), sourceServer.Port());
    ASSERT_TRUE(WaitUntil([&] { return sourceServer.AcceptWaiting() == 1; }));
    const int far = sourceServer.connections[0].Get();
    relay.largestIn = 0;
    // Shares are given only while the queues hold no more than the budget and its reserve (1 MiB / 16 and one read of
    // 256 KiB); on a busy machine the stalled connections may have read past it before they paused.
    const std::int64_t stalledHold = ots.QueuedBytes();
    if (stalledHold > (1 << 20) + (64 << 10) + (256 << 10)) {
        GTEST_SKIP() << "the stalled connections hold " << stalledHold << ", past the reserve: no shares to give";
    }
    // 4 MiB from the server, written as fast as the system takes it; the client reads everything.
    constexpr std::int64_t Total = 4 << 20;
    std::int64_t serverSent = 0;
    std::int64_t clientGot = 0;
    const std::string block(256 << 10, 'd');
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::int64_t n = std::min<std::int64_t>(Total - serverSent, block.size());
            if (n > 0) {
                const ssize_t got = ::send(far, block.data(), static_cast<std::size_t>(n), MSG_DONTWAIT | MSG_NOSIGNAL);
                serverSent += got > 0 ? got : 0;
            }
            clientGot += ReadWhatWaits(client.Get());
            EXPECT_GT(ots.QueuedBytes(), 1 << 20) << "the budget was not spent all along";
            RunFor(1);
            return clientGot == Total;
        },
        60000))
        << clientGot << " at the client of " << Total;
    if (!relay.raw) {
        // Seven queues share 1 MiB: the download may read up to about 150 KiB at once, not the small read kept for
        // connections whose peers hold bytes back.
        EXPECT_GT(relay.largestIn, OtsLimits::SpentReadSize);
    }
}

TEST_P(OtsBudgetLoopbackTest, EveryStalledConnectionWhoseServerStartsReadingGoesOnToItsEnd) {
    // One server after the other starts reading, the last ones while the budget is still spent by the rest; paused
    // by their own threshold or by the budget, each connection goes on until all its bytes are through.
    for (int i = Stalled - 1; i >= 0; --i) {
        SCOPED_TRACE("connection " + std::to_string(i));
        const int far = server.connections[static_cast<std::size_t>(i)].Get();
        std::int64_t received = 0;
        ASSERT_TRUE(WaitUntil(
            [&] {
                WriteWhatFits(clients[static_cast<std::size_t>(i)].Get(), sent[static_cast<std::size_t>(i)]);
                received += ReadWhatWaits(far);
                RunFor(1);
                return received == ToSend;
            },
            60000))
            << received << " of " << ToSend;
    }
    EXPECT_EQ(ots.QueuedBytes(), 0);
}

INSTANTIATE_TEST_SUITE_P(Relay, OtsBudgetLoopbackTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? "MovedInTheSystem" : "ThroughTheOwner";
                         });

} // namespace
} // namespace kestrelite
