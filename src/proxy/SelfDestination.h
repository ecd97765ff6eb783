#pragma once

#include <cstdint>
#include <string_view>

namespace kestrelite {

/// Whether a SOCKS4 destination leads back into the proxy that listens on 127.0.0.1:listeningPort: the port is
/// the listening port and the address is on the loopback network 127.0.0.0/8 or is 0.0.0.0 (which Linux connects
/// to the local host). Relaying there would only make the proxy its own client, hop after hop. destBytes holds
/// the request's destination port (2 bytes) and IPv4 address (4 bytes); anything shorter, or a listening port of
/// 0 (not listening), is no such destination.
bool LeadsBackToProxy(std::string_view destBytes, std::uint16_t listeningPort);

} // namespace kestrelite
