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
    /// A raw connection over which no byte has passed either way this long is closed, as TCP keep-alive would find
    /// a dead one by default; the messenger's connections send their own keep-alives and are never closed so.
    static constexpr std::int64_t IdleMilliseconds = 2 * 60 * 60 * 1000;
    /// The most connections carried at once. One more closes the connection, not the messenger's, idle longest to
    /// take its place; with none to close, it is closed at once, as when the slot numbers run out.
    static constexpr std::int32_t MaxConnections = 4096;
    /// Of those, the slots that only the messenger's connections may take: a raw connection that would take one
    /// closes the raw connection idle longest instead (raw connections always keep at least one slot).
    static constexpr std::int32_t MessengerReserve = 8;

    /// Reading from one side pauses while the other side has more than this many bytes queued for sending...
    static constexpr std::int64_t HighWaterMark = 256 << 10;
    /// ...and resumes once the queue has fallen to this many.
    static constexpr std::int64_t LowWaterMark = 64 << 10;
    /// The most bytes queued for sending over all connections before reading pauses on every connection whose
    /// queue holds bytes beyond its share (see QueueBudget): with many stalled peers the program stays within this,
    /// a sixteenth more, one high-water mark and one read per connection (its share at most, or SpentReadSize).
    static constexpr std::int64_t QueueBudgetBytes = 32 << 20;
    /// While the budget is spent, raw bytes for a connection not seen to drain are read in pieces of at most this
    /// size, so a connection whose peer has just stopped reading adds little before it pauses.
    static constexpr std::int64_t SpentReadSize = 16 << 10;

    std::int64_t handshakeMilliseconds = HandshakeMilliseconds;
    std::int64_t connectMilliseconds = ConnectMilliseconds;
    std::int64_t idleMilliseconds = IdleMilliseconds;
    std::int64_t announcementWaitMilliseconds = AnnouncementWaitMilliseconds;
    std::int32_t maxConnections = MaxConnections;
    std::int32_t messengerReserve = MessengerReserve;
    QueueBudget::Limits queues{QueueBudgetBytes, HighWaterMark, LowWaterMark, SpentReadSize};
};

} // namespace kestrelite
