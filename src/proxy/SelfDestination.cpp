#include "proxy/SelfDestination.h"

namespace kestrelite {

bool LeadsBackToProxy(std::string_view destBytes, std::uint16_t listeningPort) {
    if (listeningPort == 0 || destBytes.size() < 6) {
        return false;
    }
    const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(destBytes[i]); };
    // bytes 0-1: port, big-endian
    const auto port = static_cast<std::uint16_t>(byte(0) << 8 | byte(1));
    // bytes 2-5: IPv4 address, first byte first
    const bool loopback = byte(2) == 127;
    const bool any = byte(2) == 0 && byte(3) == 0 && byte(4) == 0 && byte(5) == 0;
    return port == listeningPort && (loopback || any);
}

} // namespace kestrelite
