/*
 * Tells whether a destination would loop back into the proxy's own listener, given either as
 * numbers or as the six raw SOCKS4 destination bytes.
 */
#include "proxy/SelfDestination.h"

#include "core/ByteReader.h"

namespace kestrelite {

bool LeadsBackToProxy(std::uint16_t port, std::uint32_t ipv4, std::uint16_t listeningPort) {
    // The top byte is the first octet, so 127.x.x.x is loopback.
    const bool loopback = ipv4 >> 24 == 127;
    const bool any = ipv4 == 0;
    return listeningPort != 0 && port == listeningPort && (loopback || any);
}

bool LeadsBackToProxy(std::string_view destBytes, std::uint16_t listeningPort) {
    ByteReader reader(destBytes);
    // bytes 0-1: port, big-endian; bytes 2-5: IPv4 address, first byte first
    const std::uint16_t port = reader.U16be();
    const std::uint32_t ipv4 = reader.U32be();
    return reader.Ok() && LeadsBackToProxy(port, ipv4, listeningPort);
}

} // namespace kestrelite
