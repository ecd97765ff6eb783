#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "core/Bytes.h"

namespace kestrelite {

/// What the first bytes of a client connection say as a SOCKS4 request, or as a SOCKS4a request that names its
/// destination by host name.
struct Socks4Request {
    enum class Result {
        NeedMore,        // a CONNECT request so far, but its 8 bytes, or the zero closing its user id or host
                         // name, are not in yet
        NotConnect,      // not SOCKS4 CONNECT (SOCKS5, BIND, anything else)
        UserIdTooLong,   // no closing zero within the longest user id allowed
        HostNameTooLong, // a SOCKS4a host name with no closing zero within MaxHostNameLength bytes
        Complete,        // a whole CONNECT request; the fields below are set
    };

    /// The longest host name a SOCKS4a request may carry: the most that a DNS name can be.
    static constexpr std::int64_t MaxHostNameLength = 255;

    Result result = Result::NeedMore;
    /// The number of bytes the request takes, user id, host name and their zero bytes included.
    std::int64_t size = 0;
    /// Destination port (2 bytes) and IPv4 address (4 bytes), as received.
    Bytes destBytes;
    /// The destination port.
    std::uint16_t destPort = 0;
    /// The destination address as a number (192.168.0.1 is 0xC0A80001).
    std::uint32_t destAddress = 0;
    /// The destination address in dotted decimal.
    std::string destHost;
    /// Whether the destination is named by host name (SOCKS4a: address 0.0.0.x with x not 0).
    bool byName = false;
    /// The host name of a SOCKS4a request, without its zero byte (it may be empty); empty otherwise.
    std::string hostName;
};

/// Whether a SOCKS4a host name can be looked up and shown: it holds no control character, blank or DEL. Such a
/// byte is in no host name, and in a status text or a log line it would pass for a line of the program's own.
bool IsPrintableHostName(std::string_view name);

/// Reads a SOCKS4 or SOCKS4a CONNECT request from the start of bytes (which may hold more than the request). A
/// user id of more than maxUserId bytes before its zero byte is UserIdTooLong; a host name of more than
/// MaxHostNameLength bytes is HostNameTooLong. Never throws.
Socks4Request ParseSocks4Request(std::string_view bytes, std::int64_t maxUserId);

} // namespace kestrelite
