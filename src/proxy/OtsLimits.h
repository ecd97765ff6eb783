#pragma once

#include <cstdint>

#include "proxy/QueueBudget.h"

namespace kestrelite {

/// The limits the proxy keeps to, so that clients that stall, or a great many of them, cannot wear it down.
struct OtsLimits {
    /// A client that has not sent its whole SOCKS4 request this long after connecting is closed.
    static constexpr std::int64_t HandshakeMilliseconds = 30000;
    /// A connection to the destination not made this long after the request fails, and the client is rejected; for a
    /// destination named by host, the time counts from the request, so it covers the name's lookup too.
    static constexpr std::int64_t ConnectMilliseconds = 30000;
    /// A request for an address, on a port under which a server named a host still being looked up, waits this
    /// long at most for that lookup before it goes on as what is known by then (the messenger's or raw).
    static constexpr std::int64_t AnnouncementWaitMilliseconds = 2000;
    /// The most connections carried at once; one more is closed at once, as when the slot numbers run out.
    static constexpr std::int32_t MaxConnections = 4096;

    /// Reading from one side pauses while the other side has more than this many bytes queued for sending...
    static constexpr std::int64_t HighWaterMark = 256 << 10;
    /// ...and resumes once the queue has fallen to this many.
    static constexpr std::int64_t LowWaterMark = 64 << 10;
    /// The most bytes queued for sending over all connections before reading pauses on every connection whose
    /// queue holds bytes (see QueueBudget): with many stalled peers the program stays within this plus a little.
    static constexpr std::int64_t QueueBudgetBytes = 32 << 20;

    std::int64_t handshakeMilliseconds = HandshakeMilliseconds;
    std::int64_t connectMilliseconds = ConnectMilliseconds;
    std::int64_t announcementWaitMilliseconds = AnnouncementWaitMilliseconds;
    std::int32_t maxConnections = MaxConnections;
    QueueBudget::Limits queues{QueueBudgetBytes, HighWaterMark, LowWaterMark};
};

} // namespace kestrelite
