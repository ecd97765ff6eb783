#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Bytes.h"

namespace kestrelite {

/// What the first bytes of a client connection say as a SOCKS4 request.
struct Socks4Request {
    enum class Result {
        NeedMore,      // a CONNECT request so far, but its 8 bytes or its user id's closing zero are not in yet
        NotConnect,    // not SOCKS4 CONNECT (SOCKS5, BIND, anything else)
        UserIdTooLong, // no closing zero within the longest user id allowed
        Complete,      // a whole CONNECT request; the fields below are set
    };

    Result result = Result::NeedMore;
    /// The number of bytes the request takes, user id and its zero byte included.
    std::int64_t size = 0;
    /// Destination port (2 bytes) and IPv4 address (4 bytes), as received.
    Bytes destBytes;
    /// The destination port.
    std::uint16_t destPort = 0;
    /// The destination address in dotted decimal.
    std::string destHost;
};

/// Reads a SOCKS4 CONNECT request from the start of bytes (which may hold more than the request). A user id of
/// more than maxUserId bytes before its zero byte is UserIdTooLong. Never throws.
Socks4Request ParseSocks4Request(std::string_view bytes, std::int64_t maxUserId);

} // namespace kestrelite
