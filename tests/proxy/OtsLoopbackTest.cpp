/*
 * Runs the SOCKS4 proxy Ots on real loopback TCP, with Qt sockets as the clients and
 * LoopbackServer as the destinations. SetUp starts a listener on a free port. OpenThrough then
 * sends a request through it, checks the 8-byte grant and hands back a connected client. The tests
 * check the bytes each side receives, the owner's recorded events (each prefixed with the slot
 * number), and slot state read back from Ots. Every check relies on WaitUntil, ReadExactly and
 * RunFor running the event loop so data can cross the loopback.
 */
#include "proxy/Ots.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <sys/socket.h>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "CurlThroughProxy.h"
#include "LoopbackServer.h"
#include "RecordingOwner.h"
#include "support/Socks4Messages.h"
#include "platform/socket/NativeSocketFactory.h"
#include "support/EventLoop.h"
#include "support/FlapFrames.h"
#include "support/Loopback.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::EnsureApplication;
using test::FlapFrame;
using test::FlapServer;
using test::Grant;
using test::Localhost;
using test::LoopbackServer;
using test::ReadAll;
using test::ReadExactly;
using test::Request;
using test::RunFor;
using test::WaitUntil;

// The byte at position i of the bulk test's stream: varied enough that a lost, doubled or swapped chunk shows.
char PatternByte(std::uint64_t i) {
    // The first term alone repeats every 256 bytes. The i >> 16 term changes every 64 KiB, so
    // positions in different 64 KiB blocks differ. For example, i = 1 gives 131 and i = 2 gives
    // 262 & 0xFF = 6. At i = 65536 the first term is 0, since 65536 is a multiple of 256, and the
    // second adds 7.
    return static_cast<char>((i * 131 + (i >> 16) * 7) & 0xFF);
}

// The most bytes the proxy may hold while one side reads slowly: unsent bytes up to the high-water mark, one read
// straight from the system, and a full read buffer on each side.
constexpr std::int64_t MostHeld =
    OtsLimits::HighWaterMark + NativeSocketFactory::ReadChunk + 2 * NativeSocketFactory::ReadLimit;

// Every test runs twice: with an owner that relays raw bytes itself (DataIn, DataOut), and with one that says it only
// passes them on, so the proxy moves them inside the system.
class OtsLoopbackTest : public ::testing::TestWithParam<bool> {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    // Points the owner back at the proxy and sets the relay mode for this run before listening
    // starts. Port 0 lets the system pick a free port, which ListeningPort reports and every test
    // connects to through proxyPort.
    void SetUp() override {
        owner.ots = &ots;
        owner.relaysRaw = GetParam();
        std::string error;
        ASSERT_TRUE(ots.StartListen(0, error)) << error;
        proxyPort = ots.ListeningPort();
        ASSERT_NE(proxyPort, 0);
    }

    // A client that has connected through the proxy to 127.0.0.1:port and read the grant.
    std::unique_ptr<QTcpSocket> OpenThrough(std::uint16_t port, const std::string& behindRequest = "",
                                            std::uint32_t ipv4 = Localhost) {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, proxyPort);
        EXPECT_TRUE(WaitUntil([&] { return client->state() == QAbstractSocket::ConnectedState; }));
        // Bytes in behindRequest go out in the same write as the request, so the proxy must keep
        // what follows the request and pass it on once the destination is connected.
        const std::string request = Request(port, ipv4) + behindRequest;
        client->write(request.data(), static_cast<qint64>(request.size()));
        // This is EXPECT rather than ASSERT because gtest's fatal assertions only work in
        // functions returning void. A failed wait or a wrong grant still fails the test, and the
        // socket is returned anyway.
        EXPECT_EQ(ReadExactly(*client, 8, 10000), Grant(port, ipv4));
        return client;
    }

    bool Saw(const std::string& event) const {
        // This search ignores order and count. Tests that need either compare owner.events
        // directly.
        return std::find(owner.events.begin(), owner.events.end(), event) != owner.events.end();
    }

    NativeSocketFactory sockets;
    RecordingOwner owner;
    // ots uses sockets and owner in its initializer, which relies on their being declared first,
    // since members are built in declaration order and destroyed in reverse.
    Ots ots{sockets, owner};
    std::uint16_t proxyPort = 0;
};

TEST_P(OtsLoopbackTest, RelaysBothWaysAndReportsTheClientClosing) {
    LoopbackServer server(false);
    ASSERT_TRUE(server.Listening());
    auto client = OpenThrough(server.Port(), "sent with the request");
    // The first connection through a fresh proxy takes slot 1, so its events start with "1".
    EXPECT_TRUE(Saw("1 Connecting: 127.0.0.1"));
    // received[0] gathers what the first accepted connection got. Seeing the text here shows the
    // bytes sent behind the request were passed on.
    ASSERT_TRUE(WaitUntil([&] { return !server.received.empty() && server.received[0] == "sent with the request"; }));
    client->write(" and after");
    // The later write is appended to the same entry, so a single destination connection carries
    // both pieces.
    ASSERT_TRUE(WaitUntil([&] { return server.received[0] == "sent with the request and after"; }));
    server.connections[0]->write("answer");
    EXPECT_EQ(ReadExactly(*client, 6, 10000), "answer");
    EXPECT_EQ(ots.Slot(1).DestPort, server.Port());
    // With the parameter true ("MovedInTheSystem") neither of the owner's byte records gets
    // anything. With it false, at least one of them holds bytes.
    EXPECT_EQ(owner.dataOut.empty() && owner.dataIn.empty(), GetParam()) << "raw bytes went past the owner or not";
    client->disconnectFromHost();
    // The proxy must close its side toward the server once the client leaves. The server's socket
    // dropping proves it did.
    ASSERT_TRUE(WaitUntil([&] { return server.connections[0]->state() == QAbstractSocket::UnconnectedState; }));
    // The close began at the client, so only the local close is reported, never a remote one.
    EXPECT_TRUE(Saw("1 Local Socket Closed"));
    EXPECT_FALSE(Saw("1 Remote Socket Closed"));
    // After the close, slot 1's Status reads -1.
    EXPECT_EQ(ots.Slot(1).Status, -1);
}

TEST_P(OtsLoopbackTest, ServerClosingDeliversItsLastBytesThenClosesTheClient) {
    LoopbackServer server(false);
    auto client = OpenThrough(server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.connections.size() == 1; }));
    // 300000 bytes are written with the close queued right behind them, so the end reaches the
    // proxy while it still has data to pass on.
    server.connections[0]->write(QByteArray(300000, 'z'));
    server.connections[0]->disconnectFromHost();
    std::string got;
    // Reading inside the wait drains the client as data arrives. The ReadAll after the wait picks
    // up bytes still buffered when the close came.
    ASSERT_TRUE(WaitUntil([&] {
        got += ReadAll(*client);
        return client->state() == QAbstractSocket::UnconnectedState;
    }));
    got += ReadAll(*client);
    EXPECT_EQ(got, std::string(300000, 'z'));
    EXPECT_TRUE(Saw("1 Remote Socket Closed"));
}

TEST_P(OtsLoopbackTest, CurlFetchesAPageThroughTheProxy) {
    if (QStandardPaths::findExecutable("curl").isEmpty()) {
        GTEST_SKIP() << "curl is not installed";
    }
    std::string body;
    // 20000 lines make 208890 bytes: 7 each for 0 to 9, 8 for 10 to 99, 9 for 100 to 999, 10 for
    // 1000 to 9999 and 11 for 10000 to 19999.
    for (int i = 0; i < 20000; ++i) {
        body += "line " + std::to_string(i) + "\n";
    }
    const std::optional<test::CurlFetch> fetch = test::CurlThroughProxy(proxyPort, "--socks4", "127.0.0.1", body, 20);
    ASSERT_TRUE(fetch.has_value()) << "curl did not end";
    EXPECT_EQ(fetch->exitCode, 0) << fetch->errors;
    EXPECT_TRUE(fetch->page == body);
    // rfind at position 0 only looks at the start, so a result of 0 means the request curl sent
    // begins with the GET line.
    EXPECT_EQ(fetch->request.rfind("GET /page HTTP/1.1\r\n", 0), 0u) << fetch->request;
    EXPECT_TRUE(Saw("1 Connecting: 127.0.0.1"));
}

TEST_P(OtsLoopbackTest, RefusedDestinationGetsTheRejectionAndIsClosed) {
    std::uint16_t deadPort = 0;
    {
        // The probe listens only inside this block. Once it is destroyed the port is free and
        // nothing answers there, so the proxy's connect to it fails.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        deadPort = probe.serverPort();
    }
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, proxyPort);
    ASSERT_TRUE(WaitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
    const std::string request = Request(deadPort);
    client.write(request.data(), static_cast<qint64>(request.size()));
    // The expected reply is a zero byte, the SOCKS4 rejection code 0x5B, then the request's own
    // bytes 2 to 7 (port and address) echoed back.
    EXPECT_EQ(ReadExactly(client, 8, 10000), "\x00\x5B"s + request.substr(2, 6));
    ASSERT_TRUE(WaitUntil([&] { return client.state() == QAbstractSocket::UnconnectedState; }));
    // Exactly three events are raised: Connecting, the error naming the address in parentheses,
    // then the close. No local or remote close is reported.
    ASSERT_EQ(owner.events.size(), 3u);
    EXPECT_EQ(owner.events[1].rfind("1 Socket Error: ", 0), 0u) << owner.events[1];
    EXPECT_NE(owner.events[1].find(" (127.0.0.1)"), std::string::npos) << owner.events[1];
    EXPECT_EQ(owner.events[2], "1 ConnectionClosed");
}

TEST_P(OtsLoopbackTest, AServerResetIsReportedAsAnErrorThenAsTheEndOfTheConnection) {
    LoopbackServer server(false);
    auto client = OpenThrough(server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.connections.size() == 1; }));
    // The events are cleared so the checks below see only what the reset causes.
    owner.events.clear();
    // A zero linger time makes the close a reset.
    QTcpSocket* far = server.connections[0];
    // l_onoff set to 1 with l_linger 0 makes the following close send a reset instead of an
    // orderly end.
    const linger abortive{1, 0};
    ASSERT_EQ(setsockopt(static_cast<int>(far->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive, sizeof abortive),
              0);
    far->abort();
    ASSERT_TRUE(WaitUntil([&] { return client->state() == QAbstractSocket::UnconnectedState; }));
    // The reset gives one error and then the close. There is no "Remote Socket Closed", unlike the
    // orderly server close in the earlier test.
    ASSERT_EQ(owner.events.size(), 2u);
    EXPECT_EQ(owner.events[0].rfind("1 Socket Error: ", 0), 0u) << owner.events[0];
    EXPECT_EQ(owner.events[1], "1 ConnectionClosed");
    // Connection(1) reads 0 once slot 1 has been closed.
    EXPECT_EQ(ots.Connection(1), 0u);
}

TEST_P(OtsLoopbackTest, ListenerMovesAndATakenPortLeavesItWhereItWas) {
    const std::uint16_t first = proxyPort;
    std::string error;
    // A second StartListen while already listening moves the listener to a new free port and stops
    // answering on the old one.
    ASSERT_TRUE(ots.StartListen(0, error)) << error;
    EXPECT_NE(ots.ListeningPort(), first);
    QTcpSocket old;
    old.connectToHost(QHostAddress::LocalHost, first);
    ASSERT_TRUE(WaitUntil([&] { return old.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_EQ(old.error(), QAbstractSocket::ConnectionRefusedError);

    const std::uint16_t moved = ots.ListeningPort();
    QTcpServer holder;
    // holder keeps this port taken for the rest of the test, so the proxy cannot bind it.
    ASSERT_TRUE(holder.listen(QHostAddress::LocalHost, 0));
    EXPECT_FALSE(ots.StartListen(holder.serverPort(), error));
    // A failed move leaves the listener on its current port and puts the taken port's number in
    // the error text.
    EXPECT_NE(error.find(std::to_string(holder.serverPort())), std::string::npos) << error;
    EXPECT_EQ(ots.ListeningPort(), moved);
    QTcpSocket still;
    still.connectToHost(QHostAddress::LocalHost, moved);
    EXPECT_TRUE(still.waitForConnected(5000)) << "the listener still answers";
}

TEST_P(OtsLoopbackTest, SequentialConnectionsReuseTheFirstSlot) {
    // The echo server sends each ping back, as the read below checks.
    LoopbackServer server(true);
    for (int i = 0; i < 40; ++i) {
        SCOPED_TRACE(i);
        auto client = OpenThrough(server.Port());
        const std::string ping = "ping " + std::to_string(i);
        client->write(ping.data(), static_cast<qint64>(ping.size()));
        ASSERT_EQ(ReadExactly(*client, static_cast<qint64>(ping.size()), 10000), ping);
        client->disconnectFromHost();
        // Waiting for the close report before the next round makes sure slot 1 is free. Without
        // it, the next client could land in slot 2 and the final HighestSlot check would fail.
        ASSERT_TRUE(WaitUntil([&] { return Saw("1 Local Socket Closed"); }));
        owner.events.clear();
    }
    EXPECT_EQ(ots.HighestSlot(), 1);
}

TEST_P(OtsLoopbackTest, StopListenClosesEveryConnectionAndReportsEachOnce) {
    LoopbackServer server(true);
    auto a = OpenThrough(server.Port());
    auto b = OpenThrough(server.Port());
    EXPECT_EQ(ots.HighestSlot(), 2);
    owner.events.clear();
    // StopListen closes the listener and both open connections together.
    ots.StopListen();
    ASSERT_TRUE(WaitUntil([&] {
        return a->state() == QAbstractSocket::UnconnectedState && b->state() == QAbstractSocket::UnconnectedState;
    }));
    // Each connection gets exactly one ConnectionClosed, in slot order, with no local or remote
    // close events.
    EXPECT_EQ(owner.events, (std::vector<std::string>{"1 ConnectionClosed", "2 ConnectionClosed"}));
    EXPECT_EQ(ots.HighestSlot(), 0);
    EXPECT_FALSE(ots.IsListening());
}

TEST_P(OtsLoopbackTest, FramesOnPort5190AreRenumbered) {
    std::uint32_t address = 0;
    // FlapServer fills address with the address its server listens on, which is then used as the
    // request's destination.
    const std::unique_ptr<LoopbackServer> listening = FlapServer(address);
    ASSERT_NE(listening, nullptr);
    LoopbackServer& server = *listening;
    // The server listens on 5190, the port at which this test expects frames to be renumbered.
    auto client = OpenThrough(5190, "", address);
    const std::string first = "\x2A\x01\x4F\x21\x00\x04\x00\x00\x00\x01"s;
    const std::string second = FlapFrame(2, 0x4F22, std::string(14, 's'));
    // The first frame and only the first four bytes of the second go out together. RunFor then
    // lets the proxy handle that part alone, so it must keep a frame cut inside its head and
    // finish it on the next read.
    client->write((first + second.substr(0, 4)).data(), static_cast<qint64>(first.size() + 4));
    RunFor(30);
    client->write(second.substr(4).data(), static_cast<qint64>(second.size() - 4));
    // 30 bytes is 10 for the first frame plus 6 of head and 14 of payload for the second. The head
    // size follows from 30 - 10 - 14.
    ASSERT_TRUE(WaitUntil([&] { return !server.received.empty() && server.received[0].size() == 30; }));
    // Only the third and fourth bytes of the first frame differ from what was sent, 0x4F21
    // becoming 1. The second frame's FlapFrame number 0x4F22 becomes 2.
    EXPECT_EQ(server.received[0], "\x2A\x01\x00\x01\x00\x04\x00\x00\x00\x01"s + FlapFrame(2, 2, std::string(14, 's')));
    const std::string fromServer = FlapFrame(2, 0x9999, "hi");
    server.connections[0]->write(fromServer.data(), static_cast<qint64>(fromServer.size()));
    // Frames from the server are renumbered as well, 0x9999 becoming 1. The 8 bytes are the 6-byte
    // head plus "hi".
    EXPECT_EQ(ReadExactly(*client, 8, 10000), FlapFrame(2, 1, "hi"));
    // The owner sees two outgoing frames, and the first is recorded as the client sent it, still
    // carrying 0x4F21.
    ASSERT_EQ(owner.aimOut.size(), 2u);
    EXPECT_EQ(owner.aimOut[0].bytes, first);
}

TEST_P(OtsLoopbackTest, SlowReaderKeepsTheProxyBoundedAndLosesNothing) {
    // 48 MiB, that is 50331648 bytes.
    constexpr std::uint64_t total = 48ull << 20;
    LoopbackServer server(false);
    // The server does not read, so with its read buffer capped at 64 KiB the system buffers and
    // then the proxy fill up behind it.
    server.reading = false;
    auto client = OpenThrough(server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.connections.size() == 1; }));
    QTcpSocket* far = server.connections[0];
    far->setReadBufferSize(64 << 10); // the reader takes in no more than this while it does not read

    std::uint64_t written = 0;
    std::string block;
    const auto topUp = [&] {
        // Refills the client's queue in 64 KiB blocks, each continuing the pattern from written,
        // until 1 MiB or more is queued or the total is reached.
        while (written < total && client->bytesToWrite() < (1 << 20)) {
            const std::uint64_t n = std::min<std::uint64_t>(64 << 10, total - written);
            block.resize(n);
            for (std::uint64_t i = 0; i < n; ++i) {
                block[i] = PatternByte(written + i);
            }
            client->write(block.data(), static_cast<qint64>(n));
            written += n;
        }
    };
    // bytesWritten fires as the socket drains, so the sender keeps pace with whatever the proxy
    // accepts.
    QObject::connect(client.get(), &QIODevice::bytesWritten, client.get(), topUp);
    topUp();

    std::int64_t mostHeld = 0;
    QTimer sampler;
    // Samples the proxy's held bytes every millisecond whenever the event loop runs. mostHeld
    // keeps the peak.
    QObject::connect(&sampler, &QTimer::timeout, &sampler, [&] { mostHeld = std::max(mostHeld, sockets.HeldBytes()); });
    sampler.start(1);
    // Run until the sender has been stuck for half a second: every buffer on the way is full.
    std::uint64_t lastWritten = 0;
    int stillFor = 0;
    ASSERT_TRUE(WaitUntil(
        [&] {
            RunFor(50);
            // written minus bytesToWrite is what the client socket has handed on. Ten 50 ms runs
            // in a row without it growing end the wait.
            stillFor = written - client->bytesToWrite() == lastWritten ? stillFor + 1 : 0;
            lastWritten = written - client->bytesToWrite();
            return stillFor >= 10;
        },
        30000));
    EXPECT_LT(written, total) << "the sender was never held back";
    EXPECT_GT(mostHeld, OtsLimits::LowWaterMark) << "the proxy itself was never under pressure";
    EXPECT_LE(mostHeld, MostHeld);

    std::uint64_t checked = 0;
    bool intact = true;
    // The handler is connected before the cap is lifted, so no arrival after that point is missed.
    QObject::connect(far, &QIODevice::readyRead, far, [&] {
        const QByteArray bytes = far->readAll();
        for (const char byte : bytes) {
            intact = intact && byte == PatternByte(checked);
            ++checked;
        }
    });
    // 0 removes Qt's limit on the read buffer, so the server now takes everything that arrives.
    far->setReadBufferSize(0);
    // Bytes already in the buffer raise no new readyRead, so they are checked here, and checked
    // carries on from them inside the handler.
    const QByteArray first = far->readAll();
    for (const char byte : first) {
        intact = intact && byte == PatternByte(checked);
        ++checked;
    }
    ASSERT_TRUE(WaitUntil([&] { return checked >= total; }, 60000)) << checked << " of " << total;
    EXPECT_EQ(checked, total);
    EXPECT_TRUE(intact);
    // Checked again because sampling continued while the backlog drained.
    EXPECT_LE(mostHeld, MostHeld);
}

// A client that sends a burst to a server that does not read yet, and ends its stream: the proxy still holds part of
// the burst when the end comes, and the server gets every byte in order, then the end.
TEST_P(OtsLoopbackTest, AClientEndingBehindABurstTheServerHasNotReadGetsEveryByteThroughThenTheEnd) {
    constexpr std::size_t Total = 8 << 20;
    LoopbackServer server(false);
    server.reading = false;
    auto client = OpenThrough(server.Port());
    ASSERT_TRUE(WaitUntil([&] { return server.connections.size() == 1; }));
    QTcpSocket* far = server.connections[0];
    far->setReadBufferSize(64 << 10); // the server takes in no more than this while it does not read
    std::string burst(Total, '\0');
    for (std::size_t i = 0; i < Total; ++i) {
        burst[i] = PatternByte(i);
    }
    client->write(burst.data(), static_cast<qint64>(Total));
    // The client socket has handed the whole 8 MiB burst on.
    ASSERT_TRUE(WaitUntil([&] { return client->bytesToWrite() == 0; }, 30000));
    // QueuedBytes(1) above 0 shows the proxy itself still holds part of the burst for slot 1, the
    // state in which the end must arrive.
    ASSERT_TRUE(WaitUntil([&] { return ots.QueuedBytes(1) > 0; }));
    client->disconnectFromHost();
    // Lets the proxy take in the end while the server is still not reading.
    RunFor(100);

    std::string got;
    far->setReadBufferSize(0);
    // The server's close may only come after every byte. Reading within the wait keeps data
    // flowing so the proxy can get there.
    ASSERT_TRUE(WaitUntil(
        [&] {
            got += ReadAll(*far);
            return far->state() == QAbstractSocket::UnconnectedState;
        },
        30000));
    got += ReadAll(*far);
    EXPECT_EQ(got.size(), Total);
    // std::mismatch gives the position of the first differing byte, or the shorter length if one
    // string is a prefix of the other.
    EXPECT_TRUE(got == burst) << "first difference at byte "
                              << std::mismatch(got.begin(), got.end(), burst.begin(), burst.end()).first - got.begin();
    EXPECT_TRUE(Saw("1 Local Socket Closed"));
}

// Names each run from the bool parameter: true is MovedInTheSystem, false is ThroughTheOwner.
INSTANTIATE_TEST_SUITE_P(Relay, OtsLoopbackTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
    return info.param ? "MovedInTheSystem" : "ThroughTheOwner";
});

} // namespace
} // namespace kestrelite
