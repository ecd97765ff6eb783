#pragma once

#include <memory>

#include "platform/socket/Socket.h"

namespace kestrelite {

/// Creates sockets; the proxy gets one from whoever wires the program.
class SocketFactory {
public:
    virtual ~SocketFactory() = default;

    /// A new closed socket.
    virtual std::unique_ptr<Socket> CreateSocket() = 0;
};

} // namespace kestrelite
