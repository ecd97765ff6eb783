#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "platform/socket/HostLookup.h"
#include "platform/socket/Socket.h"
#include "platform/socket/SocketTimer.h"

namespace kestrelite {

/// Creates sockets and the timers that go with them, and looks up host names; the proxy gets one from whoever wires
/// the program.
class SocketFactory {
public:
    virtual ~SocketFactory() = default;

    /// A new closed socket.
    virtual std::unique_ptr<Socket> CreateSocket() = 0;
    /// A new stopped timer that calls work on each tick. The work may stop or destroy the timer.
    virtual std::unique_ptr<SocketTimer> CreateTimer(std::function<void()> work) = 0;
    /// Milliseconds on the clock the timers run by: it only moves forward, and its zero means nothing.
    virtual std::int64_t NowMilliseconds() const = 0;
    /// Starts looking up name's IPv4 addresses without blocking the event loop. done is called once, through the
    /// event loop and never from inside this call, unless the returned lookup is destroyed first. nullptr, and done
    /// never called, when the lookup is refused because too many are under way.
    virtual std::unique_ptr<HostLookup> LookUpHost(const std::string& name,
                                                   std::function<void(HostAddresses)> done) = 0;
};

} // namespace kestrelite
