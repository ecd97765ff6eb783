#pragma once

// The SOCKS4 messages the proxy tests send and expect: a CONNECT request, one that names its host (SOCKS4a), and
// the two replies to them.

#include <cstdint>
#include <string>

namespace kestrelite::test {

constexpr std::uint32_t Localhost = 0x7F000001; // 127.0.0.1
/// An address outside this machine, for tests whose sockets never leave memory.
constexpr std::uint32_t Remote = 0x0A000001; // 10.0.0.1

/// A SOCKS4 CONNECT request for ipv4:port with the user id "tester".
inline std::string Request(std::uint16_t port, std::uint32_t ipv4 = Localhost) {
    using namespace std::string_literals;
    return "\x04\x01"s + static_cast<char>(port >> 8) + static_cast<char>(port & 0xFF) // CONNECT, port
           + static_cast<char>(ipv4 >> 24) + static_cast<char>(ipv4 >> 16 & 0xFF)      // address
           + static_cast<char>(ipv4 >> 8 & 0xFF) + static_cast<char>(ipv4 & 0xFF)      //
           + "tester\0"s;                                                              // user id
}

/// A SOCKS4a CONNECT request for name:port: address 0.0.0.1, the user id "tester", then the name and its zero byte.
inline std::string NamedRequest(std::uint16_t port, const std::string& name) {
    return Request(port, 0x00000001) + name + '\0';
}

/// The reply that grants that request: version 0, 0x5A, then the request's port and address.
inline std::string Grant(std::uint16_t port, std::uint32_t ipv4 = Localhost) {
    return std::string("\x00\x5A", 2) + Request(port, ipv4).substr(2, 6);
}

/// The reply that rejects that request: version 0, 0x5B, then the request's port and address.
inline std::string Rejection(std::uint16_t port, std::uint32_t ipv4 = Localhost) {
    return std::string("\x00\x5B", 2) + Request(port, ipv4).substr(2, 6);
}

} // namespace kestrelite::test
