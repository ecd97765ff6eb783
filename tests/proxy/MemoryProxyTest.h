#pragma once

// A proxy on in-memory sockets, started afresh with the limits a test asks for, with the recording owner.

#include <cstddef>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "RecordingOwner.h"
#include "platform/socket/MemorySocketFactory.h"
#include "proxy/Ots.h"

namespace kestrelite::test {

class MemoryProxyTest : public ::testing::Test {
protected:
    void Start(OtsLimits limits = {}) {
        ots.reset();
        ots = std::make_unique<Ots>(sockets, owner, limits);
        owner.ots = ots.get();
        std::string error;
        ASSERT_TRUE(ots->StartListen(1080, error)) << error;
    }

    /// A client connects to the proxy's listener now; nullptr when the proxy does not take it.
    MemoryEndpoint* Accept() {
        MemoryEndpoint* listening = sockets.ListeningEndpoint();
        return listening != nullptr ? sockets.Request(*listening) : nullptr;
    }
    MemoryEndpoint* EndpointOf(std::int16_t index, int side) { return sockets.LiveEndpoint(index * 2 + side); }

    MemorySocketFactory sockets;
    RecordingOwner owner;
    std::unique_ptr<Ots> ots;
};

} // namespace kestrelite::test
