#pragma once

// Which user owns the other end of an accepted loopback TCP connection. SO_PEERCRED answers only on Unix sockets;
// for TCP the kernel's socket diagnostics (NETLINK_SOCK_DIAG) are asked for the peer's socket by its two addresses
// and ports, and /proc/net/tcp is read when they cannot answer.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrelite {

/// The two ends of a connection as the peer's socket sees them: its own address and port, then ours. Addresses and
/// ports in host order.
struct LoopbackEnds {
    std::uint32_t peerAddress = 0;
    std::uint16_t peerPort = 0;
    std::uint32_t ownAddress = 0;
    std::uint16_t ownPort = 0;
};

/// The ends of the accepted IPv4 connection on fd, or nullopt when fd is no such connection.
std::optional<LoopbackEnds> EndsOf(int fd);

/// Finds the uid that owns a peer's socket. It keeps its socket-diagnostics socket open from the first question
/// on, since it is asked on every accepted connection.
class PeerUsers {
public:
    PeerUsers() = default;
    ~PeerUsers();
    PeerUsers(const PeerUsers&) = delete;
    PeerUsers& operator=(const PeerUsers&) = delete;

    /// The uid that owns the peer's socket, from the kernel's socket diagnostics, else from /proc/net/tcp; nullopt
    /// when neither knows the socket.
    std::optional<std::uint32_t> Of(const LoopbackEnds& ends);

private:
    std::optional<std::uint32_t> AskSocketDiagnostics(const LoopbackEnds& ends);

    int diag_ = -1; // the NETLINK_SOCK_DIAG socket, once opened
    std::uint32_t sequence_ = 0;
};

/// The uid of the socket whose local end is the peer's and whose remote end is ours in the text of
/// /proc/net/tcp, or nullopt when no line has it.
std::optional<std::uint32_t> PeerUidInProcNetTcp(std::string_view table, const LoopbackEnds& ends);

} // namespace kestrelite
