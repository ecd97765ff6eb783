#pragma once

#include <cstdint>
#include <functional>
#include <memory>

#include "platform/socket/Socket.h"
#include "platform/socket/SocketTimer.h"

namespace kestrelite {

/// Creates sockets and the timers that go with them; the proxy gets one from whoever wires the program.
class SocketFactory {
public:
    virtual ~SocketFactory() = default;

    /// A new closed socket.
    virtual std::unique_ptr<Socket> CreateSocket() = 0;
    /// A new stopped timer that calls work on each tick. The work may stop or destroy the timer.
    virtual std::unique_ptr<SocketTimer> CreateTimer(std::function<void()> work) = 0;
    /// Milliseconds on the clock the timers run by: it only moves forward, and its zero means nothing.
    virtual std::int64_t NowMilliseconds() const = 0;
};

} // namespace kestrelite
