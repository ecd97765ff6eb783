// What the native sockets do beyond the contract in SocketLayerTest.cpp: addresses only, and a reset is an error.

#include "platform/socket/NativeSocket.h"

#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "support/RawLoopbackClient.h"
#include "SocketFixture.h"

namespace kestrelite {
namespace {

using NativeSocketTest = SocketFixture;

// Connect takes addresses only and never looks a name up.
TEST_F(NativeSocketTest, TextThatIsNoAddressIsAnErrorThroughTheEventLoop) {
    for (const std::string host : {"localhost", "example.invalid", "", "127.0.0", "127.0.0.1 "}) {
        SCOPED_TRACE("host '" + host + "'");
        recorder.log.clear();
        client->Connect(host, port);
        EXPECT_EQ(client->State(), SocketState::Connecting);
        EXPECT_TRUE(recorder.log.empty());
        ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("error 2"); }));
        EXPECT_EQ(recorder.lastError, "Not an IP address: " + host);
        EXPECT_EQ(client->State(), SocketState::Closed);
        EXPECT_FALSE(recorder.Saw("request 0"));
    }
}

// A reset is reported as an error, not as an ordinary close.
TEST_F(NativeSocketTest, ResetByThePeerIsAnError) {
    recorder.acceptInto = accepted.get();
    const int raw = ConnectRawToLoopback(port);
    ASSERT_GE(raw, 0);
    ASSERT_TRUE(WaitUntil([&] { return recorder.accepted; }));
    const linger abort{1, 0}; // closing with a zero linger time resets the connection
    ::setsockopt(raw, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
    ::close(raw);
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("error 1"); }));
    EXPECT_FALSE(recorder.lastError.empty());
    EXPECT_FALSE(recorder.Saw("close 1"));
    EXPECT_EQ(accepted->State(), SocketState::Closed);
    EXPECT_FALSE(accepted->SendData("x"));
}

// Freed memory goes back to the system once after connections end together, not once per connection.
TEST_F(NativeSocketTest, ConnectionsEndingTogetherGiveOneTrimAfterADelay) {
    Pair();
    client->SendData("bytes");
    ASSERT_TRUE(WaitUntil([&] { return recorder.Saw("data 1 5"); }));
    accepted->GetData();
    EXPECT_EQ(factory.Trimmer().Trims(), 0);
    client->Close();
    accepted->Close();
    EXPECT_EQ(factory.Trimmer().Trims(), 0) << "trimmed at the close itself";
    ASSERT_TRUE(WaitUntil([&] { return factory.Trimmer().Trims() == 1; }));
    RunFor(HeapTrimmer::TrimDelayMilliseconds + 200);
    EXPECT_EQ(factory.Trimmer().Trims(), 1);
}

} // namespace
} // namespace kestrelite
