// What only the native layer does; what both layers do is in SocketLayerTest.cpp.

#include "platform/socket/NativeSocket.h"

#include <memory>
#include <string>

#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "RawLoopbackClient.h"
#include "SocketFixture.h"
#include "platform/socket/NativeSocketFactory.h"

namespace kestrelite {
namespace {

class NativeSocketTest : public SocketFixture<::testing::Test> {
protected:
    std::unique_ptr<SocketFactory> MakeFactory() override { return std::make_unique<NativeSocketFactory>(); }
};

// The native layer takes addresses only and never looks a name up (the Qt layer does, through the resolver).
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

// The Qt layer hears a reset as an ordinary close; the native layer reports it as an error.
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

} // namespace
} // namespace kestrelite
