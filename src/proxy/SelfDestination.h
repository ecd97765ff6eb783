#pragma once

#include <cstdint>
#include <string_view>

namespace kestrelite {

/// Whether a destination port:ipv4 leads back into the proxy that listens on 127.0.0.1:listeningPort: the port is
/// the listening port and the address is on the loopback network 127.0.0.0/8 or is 0.0.0.0 (which Linux connects
/// to the local host). Relaying there would only make the proxy its own client, hop after hop. A listening port
/// of 0 (not listening) has no such destination.
bool LeadsBackToProxy(std::uint16_t port, std::uint32_t ipv4, std::uint16_t listeningPort);

/// The same for a SOCKS4 request's destination port (2 bytes) and IPv4 address (4 bytes) as received; anything
/// shorter is no such destination.
bool LeadsBackToProxy(std::string_view destBytes, std::uint16_t listeningPort);

} // namespace kestrelite
