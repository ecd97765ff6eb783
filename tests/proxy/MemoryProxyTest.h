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
        // The proxy's first socket is its listener.
        const std::size_t first = sockets.Endpoints().size();
        ots = std::make_unique<Ots>(sockets, owner, limits);
        listener = sockets.Endpoints().at(first).get();
        owner.ots = ots.get();
        std::string error;
        ASSERT_TRUE(ots->StartListen(1080, error)) << error;
    }

    MemoryEndpoint* Accept() { return sockets.Request(*listener); }
    MemoryEndpoint* EndpointOf(std::int16_t index, int side) { return sockets.LiveEndpoint(index * 2 + side); }

    MemorySocketFactory sockets;
    RecordingOwner owner;
    std::unique_ptr<Ots> ots;
    MemoryEndpoint* listener = nullptr;
};

} // namespace kestrelite::test
