#pragma once

#include <cstdint>
#include <string>

#include "core/Bytes.h"

namespace kestrelite {

/// The proxy's record of one connection slot.
struct SocketSlot {
    /// Bytes 3 to 8 of the client's SOCKS4 request: destination port (2 bytes) and IPv4 address (4 bytes; 0.0.0.x
    /// for a request that named a host).
    /// Kept by ResetSock.
    Bytes DestBytes;
    /// The destination address in dotted decimal (for a request that named a host, the address being connected
    /// to, set once the name is looked up); empty after ResetSock.
    std::string DestHost;
    /// The destination port; 0 after ResetSock.
    std::uint16_t DestPort = 0;
    /// -1: waiting for the SOCKS4 request; 0: request accepted (connecting or relaying).
    std::int16_t Status = -1;
    /// The last sequence number sent towards the server; kept by ResetSock, so a reused slot counts on.
    std::uint16_t ServerSeq = 0;
    /// The last sequence number sent towards the messenger client; kept by ResetSock.
    std::uint16_t ClientSeq = 0;
    /// Whether the SOCKS4 grant has been sent on this connection.
    bool Granted = false;
};

} // namespace kestrelite
