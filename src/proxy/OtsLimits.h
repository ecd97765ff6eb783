#pragma once

#include <cstdint>

namespace kestrelite {

/// The limits the proxy keeps to, so that clients that stall, or a great many of them, cannot wear it down.
struct OtsLimits {
    /// A client that has not sent its whole SOCKS4 request this long after connecting is closed.
    static constexpr std::int64_t HandshakeMilliseconds = 30000;
    /// A connection to the destination not made this long after the request fails, and the client is rejected; for a
    /// destination named by host, the time counts from the request, so it covers the name's lookup too.
    static constexpr std::int64_t ConnectMilliseconds = 30000;
    /// The most connections carried at once; one more is closed at once, as when the slot numbers run out.
    static constexpr std::int32_t MaxConnections = 4096;

    std::int64_t handshakeMilliseconds = HandshakeMilliseconds;
    std::int64_t connectMilliseconds = ConnectMilliseconds;
    std::int32_t maxConnections = MaxConnections;
};

} // namespace kestrelite
