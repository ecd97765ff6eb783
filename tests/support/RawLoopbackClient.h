#pragma once

// A plain system socket as the peer, for cases where the peer does what our sockets never do: resets
// the connection, or keeps sending after its side was closed.

#include <cstdint>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrelite {

/// A blocking TCP socket connected to 127.0.0.1:port, or -1 when it could not connect. The caller closes it.
inline int ConnectRawToLoopback(std::uint16_t port) {
    const int raw = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (raw < 0) {
        return -1;
    }
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(raw, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        ::close(raw);
        return -1;
    }
    return raw;
}

} // namespace kestrelite
