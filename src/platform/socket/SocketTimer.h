#pragma once

#include <cstdint>

namespace kestrelite {

/// A repeating timer on the event loop that runs the sockets, made by SocketFactory::CreateTimer, so the code that
/// needs time limits for its connections stays free of any toolkit and tests can drive the time.
class SocketTimer {
public:
    virtual ~SocketTimer() = default;

    /// Calls the timer's work every intervalMilliseconds (at least 1), the first time one interval from now; a
    /// running timer starts its count anew.
    virtual void Start(std::int64_t intervalMilliseconds) = 0;
    /// Calls the work no more. Safe from inside the work.
    virtual void Stop() = 0;
    /// Whether the timer is started.
    virtual bool Running() const = 0;
};

} // namespace kestrelite
