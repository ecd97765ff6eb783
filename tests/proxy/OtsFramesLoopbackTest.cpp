// Frames of every size through the proxy on real loopback sockets: the largest frame, sent at once or cut where a
// read buffer's size falls, goes through both ways, and so does the frame behind it.

#include "proxy/Ots.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QByteArray>
#include <QTcpSocket>

#include "LoopbackServer.h"
#include "RecordingOwner.h"
#include "support/Socks4Messages.h"
#include "platform/socket/NativeSocketFactory.h"
#include "proxy/OtsLimits.h"
#include "support/EventLoop.h"
#include "support/FlapFrames.h"
#include "support/Loopback.h"

namespace kestrelite {
namespace {

using test::EnsureApplication;
using test::FlapFrame;
using test::FlapServer;
using test::Grant;
using test::LoopbackServer;
using test::ReadAll;
using test::Request;
using test::RunFor;
using test::WaitUntil;

// Data bytes that vary, so a lost, doubled or moved byte shows.
std::string Pattern(std::size_t n) {
    std::string data(n, '\0');
    for (std::size_t i = 0; i < n; ++i) {
        data[i] = static_cast<char>((i * 131 + (i >> 8)) & 0xFF);
    }
    return data;
}

enum class Way { ClientToServer, ServerToClient };

struct Case {
    const char* name;
    std::size_t dataLength; // of the large frame
    // Where the writes break, counted from the large frame's first byte; the small frame behind it is sent with
    // the last piece.
    std::vector<std::size_t> cuts;
};

const std::vector<Case> Cases = {
    {"no data, at once", 0, {}},
    {"65,530 data bytes (65,536 in all), at once", 65530, {}},
    {"65,531 data bytes, at once", 65531, {}},
    {"65,531 data bytes, 65,536 + 1", 65531, {65536}},
    {"the largest, at once", 65535, {}},
    {"the largest, 65,536 + 5", 65535, {65536}},
    {"the largest, 65,537 + 4", 65535, {65537}},
    {"the largest, 65,540 + 1", 65535, {65540}},
    {"the largest, 40,000 + the rest", 65535, {40000}},
    {"the largest, its header + the rest", 65535, {6}},
    {"the largest, 3 header bytes + the rest", 65535, {3}},
    {"the largest, 1 + 65,535 + 5", 65535, {1, 65536}},
    {"the largest and 2 bytes of the next frame, + the rest", 65535, {65543}},
};

class OtsFramesLoopbackTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() { EnsureApplication(); }

    void SetUp() override {
        owner.ots = &ots;
        std::string error;
        ASSERT_TRUE(ots.StartListen(0, error)) << error;
    }

    // A client that has connected through the proxy to port 5190 of address and read the grant.
    std::unique_ptr<QTcpSocket> OpenThrough(std::uint32_t address) {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, ots.ListeningPort());
        EXPECT_TRUE(WaitUntil([&] { return client->state() == QAbstractSocket::ConnectedState; }));
        const std::string request = Request(5190, address);
        client->write(request.data(), static_cast<qint64>(request.size()));
        EXPECT_TRUE(WaitUntil([&] { return client->bytesAvailable() >= 8; }));
        EXPECT_EQ(ReadAll(*client), Grant(5190, address));
        return client;
    }

    // Writes piece and runs the loop until it has left the sender and the proxy has had time to take it in, so the
    // next piece arrives apart from it. False when it did not leave.
    static bool SendPiece(QTcpSocket& sender, const std::string& piece) {
        sender.write(piece.data(), static_cast<qint64>(piece.size()));
        const bool left = WaitUntil([&] { return sender.bytesToWrite() == 0; });
        RunFor(30);
        return left;
    }

    NativeSocketFactory sockets;
    RecordingOwner owner;
    Ots ots{sockets, owner};
};

TEST_F(OtsFramesLoopbackTest, FramesOfEverySizeGoThroughBothWaysHoweverTheyAreCut) {
    std::uint32_t address = 0;
    const std::unique_ptr<LoopbackServer> server = FlapServer(address);
    ASSERT_NE(server, nullptr);
    // Every connection stays open, so each has a slot of its own, whose frames are numbered from 1.
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (const Way way : {Way::ClientToServer, Way::ServerToClient}) {
        for (const Case& c : Cases) {
            SCOPED_TRACE(std::string(way == Way::ClientToServer ? "client to server: " : "server to client: ") +
                         c.name);
            const std::size_t connection = server->connections.size();
            clients.push_back(OpenThrough(address));
            QTcpSocket& client = *clients.back();
            ASSERT_TRUE(WaitUntil([&] { return server->connections.size() == connection + 1; }));
            QTcpSocket& sender = way == Way::ClientToServer ? client : *server->connections[connection];
            const std::string data = Pattern(c.dataLength);
            const std::string stream = FlapFrame(2, 0x7A7A, data) + FlapFrame(2, 0x7A7B, "after");
            std::vector<std::size_t> ends = c.cuts;
            ends.push_back(stream.size());
            std::size_t at = 0;
            for (const std::size_t end : ends) {
                ASSERT_TRUE(SendPiece(sender, stream.substr(at, end - at)));
                at = end;
            }

            // Renumbered, the data as sent.
            const std::string expected = FlapFrame(2, 1, data) + FlapFrame(2, 2, "after");
            std::string got;
            WaitUntil(
                [&] {
                    got = way == Way::ClientToServer ? server->received[connection] : got + ReadAll(client);
                    return got.size() >= expected.size();
                },
                4000);
            EXPECT_EQ(got.size(), expected.size());
            EXPECT_TRUE(got == expected)
                << "first difference at byte "
                << std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first - got.begin();
            EXPECT_EQ(sockets.HeldBytes(), 0);
        }
    }
    EXPECT_EQ(owner.aimOut.size(), 2 * Cases.size());
    EXPECT_EQ(owner.aimIn.size(), 2 * Cases.size());
}

// Thousands of small frames of changing sizes in one write each way: the proxy reads their headers from a look at
// the next few KiB, and wherever such a look ends (inside a header, inside a frame's data) every frame still goes
// on whole, in order and renumbered.
TEST_F(OtsFramesLoopbackTest, SmallFramesOfChangingSizesInOneWriteGoThroughWhereverTheirHeadersFall) {
    std::uint32_t address = 0;
    const std::unique_ptr<LoopbackServer> server = FlapServer(address);
    ASSERT_NE(server, nullptr);
    constexpr int Frames = 3000;
    std::string sent;
    std::string expected;
    for (int i = 0; i < Frames; ++i) {
        // 0 to 40 data bytes: frame boundaries fall at every offset of a 4 KiB look sooner or later
        const std::string data = Pattern(static_cast<std::size_t>(i % 41));
        sent += FlapFrame(2, static_cast<std::uint16_t>(0x5000 + i), data);
        expected += FlapFrame(2, static_cast<std::uint16_t>(1 + i), data);
    }
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (const Way way : {Way::ClientToServer, Way::ServerToClient}) {
        SCOPED_TRACE(way == Way::ClientToServer ? "client to server" : "server to client");
        const std::size_t connection = server->connections.size();
        clients.push_back(OpenThrough(address));
        QTcpSocket& client = *clients.back();
        ASSERT_TRUE(WaitUntil([&] { return server->connections.size() == connection + 1; }));
        QTcpSocket& sender = way == Way::ClientToServer ? client : *server->connections[connection];
        ASSERT_TRUE(SendPiece(sender, sent));
        std::string got;
        WaitUntil(
            [&] {
                got = way == Way::ClientToServer ? server->received[connection] : got + ReadAll(client);
                return got.size() >= expected.size();
            },
            4000);
        EXPECT_EQ(got.size(), expected.size());
        EXPECT_TRUE(got == expected) << "first difference at byte "
                                     << std::mismatch(got.begin(), got.end(), expected.begin(), expected.end()).first -
                                            got.begin();
    }
}

// A client held by the owner while the largest frame comes in keeps no more than a paused socket does; released, it
// takes in the part that waits, and the frame goes on whole once its last bytes come, and the frame behind it.
TEST_F(OtsFramesLoopbackTest, AHeldClientCompletesTheLargestFrameOnceReleased) {
    std::uint32_t address = 0;
    const std::unique_ptr<LoopbackServer> server = FlapServer(address);
    ASSERT_NE(server, nullptr);
    const std::unique_ptr<QTcpSocket> client = OpenThrough(address);
    ASSERT_TRUE(WaitUntil([&] { return server->connections.size() == 1; }));
    owner.onAimOut = [&](std::int16_t index, Bytes&) {
        if (owner.aimOut.size() == 1) {
            ots.HoldClient(index);
        }
    };
    const std::string data = Pattern(65535);
    const std::string largest = FlapFrame(2, 0x0102, data);
    ASSERT_TRUE(SendPiece(*client, FlapFrame(2, 0x0101, "hold")));
    ASSERT_TRUE(SendPiece(*client, largest.substr(0, 65536)));
    EXPECT_EQ(owner.aimOut.size(), 1u);
    EXPECT_EQ(server->received[0], FlapFrame(2, 1, "hold"));
    EXPECT_LE(sockets.HeldBytes(), NativeSocketFactory::PausedReadLimit) << "the held socket read on";

    ots.ReleaseClient(1);
    RunFor(50);
    ASSERT_TRUE(SendPiece(*client, largest.substr(65536) + FlapFrame(2, 0x0103, "after")));
    const std::string expected = FlapFrame(2, 1, "hold") + FlapFrame(2, 2, data) + FlapFrame(2, 3, "after");
    WaitUntil([&] { return server->received[0].size() >= expected.size(); }, 4000);
    EXPECT_EQ(server->received[0].size(), expected.size());
    EXPECT_TRUE(server->received[0] == expected);
}

// The largest frames, one after another, to a server that stops reading: the client's reading pauses and resumes
// wherever its frames are cut at that moment, and every frame arrives whole, renumbered, and the one behind them.
TEST_F(OtsFramesLoopbackTest, LargestFramesToAServerThatStopsReadingAllArrive) {
    std::uint32_t address = 0;
    const std::unique_ptr<LoopbackServer> server = FlapServer(address);
    ASSERT_NE(server, nullptr);
    server->reading = false;
    const std::unique_ptr<QTcpSocket> client = OpenThrough(address);
    ASSERT_TRUE(WaitUntil([&] { return server->connections.size() == 1; }));
    QTcpSocket& far = *server->connections[0];
    far.setReadBufferSize(64 << 10); // the server takes in no more than this while it does not read

    // More than the system's buffers on the way hold, so the proxy's queue to the server fills and pauses the client.
    constexpr int Frames = 200;
    const std::string data = Pattern(65535);
    std::string sent;
    std::string expected;
    for (int i = 0; i < Frames; ++i) {
        sent += FlapFrame(2, static_cast<std::uint16_t>(0x3000 + i), data);
        expected += FlapFrame(2, static_cast<std::uint16_t>(1 + i), data);
    }
    sent += FlapFrame(2, 0x3FFF, "after");
    expected += FlapFrame(2, Frames + 1, "after");
    client->write(sent.data(), static_cast<qint64>(sent.size()));
    ASSERT_TRUE(WaitUntil([&] { return ots.QueuedBytes(1) > OtsLimits::HighWaterMark; }, 20000));
    RunFor(200);

    server->reading = true;
    far.setReadBufferSize(0);
    const QByteArray first = far.readAll();
    server->received[0].append(first.constData(), static_cast<std::size_t>(first.size()));
    WaitUntil([&] { return server->received[0].size() >= expected.size(); }, 20000);
    EXPECT_EQ(server->received[0].size(), expected.size());
    EXPECT_TRUE(server->received[0] == expected);
}

} // namespace
} // namespace kestrelite
