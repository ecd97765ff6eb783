#pragma once

// The system calls the native sockets make on a descriptor, each written once: interrupted calls are retried,
// failures come back as negative error numbers where a result is counted, and addresses are read and written as
// text and port.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <sys/socket.h>

namespace kestrelite {

/// Calls call() until it does not fail with EINTR; returns its last result (errno still tells why it failed).
template <class Call> auto RetryInterrupted(Call call) {
    auto result = call();
    while (result < 0 && errno == EINTR) {
        result = call();
    }
    return result;
}

/// Whether a result of ReceiveFrom (a negative error number) only says that nothing can be read yet.
bool WouldBlock(std::int64_t result);

/// Reads up to size bytes from fd into where (flags as for recv, e.g. MSG_PEEK): the bytes read, 0 at the end of
/// the stream, or the negative error number.
std::int64_t ReceiveFrom(int fd, char* where, std::size_t size, int flags = 0);

/// What SendTo handed to the system before it stopped.
struct SendResult {
    std::size_t sent = 0; // bytes the system took
    int error = 0;        // the error number that stopped it, or 0 (all sent, or the system takes no more for now)
};
/// Hands data to the system until all of it is taken, the system takes no more for now, or the connection fails.
SendResult SendTo(int fd, std::string_view data);

/// What a connected descriptor shows when nothing is counted to read: bytes after all, nothing yet, the end of the
/// peer's stream, or a failure (with its error number).
struct StreamEnd {
    enum Kind { BytesArrived, NothingYet, Ended, Failed } kind;
    int error = 0;
};
/// Looks, without reading, whether fd's peer has ended its stream or the connection failed.
StreamEnd ProbeStreamEnd(int fd);

/// The bytes the system holds for fd, ready to be read (0 when it cannot say).
std::int64_t BytesInSystem(int fd);

/// Closes fd if it is open and marks it closed (-1), so a second call does nothing.
void CloseDescriptor(int& fd);

/// Turns off the delay of small writes, so frames and replies leave at once.
void SetNoDelay(int fd);

/// The outcome of a non-blocking connect on fd: 0 when connected, else the error number (EINPROGRESS while it runs).
int ConnectOutcome(int fd);

/// Fills address with host (IPv4 or IPv6 text) and port; false when host is no such address.
bool ParseIpAddress(const std::string& host, std::uint16_t port, sockaddr_storage& address, socklen_t& length);

/// The local port fd is bound to (IPv4), or 0.
std::uint16_t BoundPort(int fd);
/// The port of fd's peer, or 0.
std::uint16_t PeerPort(int fd);
/// The address of fd's peer as text, or empty.
std::string PeerAddress(int fd);

} // namespace kestrelite
