/*
 * Wraps the system calls made on one socket descriptor. Reads and sends retry on EINTR, counted
 * results turn failures into negative error numbers, and addresses convert between text and
 * sockaddr structures. SendTo loops until all data is taken or the send would block.
 * ProbeStreamEnd peeks one byte to tell new data, nothing yet, end of stream and failure apart.
 */
#include "platform/socket/SocketCalls.h"

#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace kestrelite {
namespace {

// The peer of fd, or false when it has none.
bool PeerOf(int fd, sockaddr_storage& address) {
    socklen_t length = sizeof address;
    return ::getpeername(fd, reinterpret_cast<sockaddr*>(&address), &length) == 0;
}

} // namespace

// EAGAIN and EWOULDBLOCK may be the same number; comparing both covers systems where they differ.
bool WouldBlock(std::int64_t result) {
    return result == -EAGAIN || result == -EWOULDBLOCK;
}

std::int64_t ReceiveFrom(int fd, char* where, std::size_t size, int flags) {
    const ssize_t got = RetryInterrupted([&] { return ::recv(fd, where, size, flags); });
    // errno is read right after the last recv, before any other call can change it.
    return got < 0 ? -errno : got;
}

SendResult SendTo(int fd, std::string_view data) {
    SendResult result;
    while (result.sent < data.size()) {
        const ssize_t sent = RetryInterrupted(
            [&] { return ::send(fd, data.data() + result.sent, data.size() - result.sent, MSG_NOSIGNAL); });
        if (sent < 0) {
            // A full send buffer is no error: error stays 0, and sent tells how far the loop got,
            // e.g. 1000 of 4000 bytes.
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                result.error = errno;
            }
            break;
        }
        result.sent += static_cast<std::size_t>(sent);
    }
    return result;
}

StreamEnd ProbeStreamEnd(int fd) {
    char byte = 0;
    // MSG_PEEK leaves the byte in the socket, so a later read still gets it.
    const std::int64_t got = ReceiveFrom(fd, &byte, 1, MSG_PEEK);
    if (got > 0) {
        return {StreamEnd::BytesArrived};
    }
    if (got == 0) {
        return {StreamEnd::Ended};
    }
    if (WouldBlock(got)) {
        return {StreamEnd::NothingYet};
    }
    return {StreamEnd::Failed, static_cast<int>(-got)};
}

std::int64_t BytesInSystem(int fd) {
    int count = 0;
    // FIONREAD fills an int; a failed ioctl gives 0 rather than an error.
    if (::ioctl(fd, FIONREAD, &count) != 0) {
        return 0;
    }
    return count;
}

void SetNoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

int ConnectOutcome(int fd) {
    int number = 0;
    socklen_t length = sizeof number;
    // SO_ERROR yields the connect's pending error; only a failing getsockopt reports its own
    // errno.
    if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &number, &length) != 0) {
        return errno;
    }
    return number;
}

void CloseDescriptor(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

bool ParseIpAddress(const std::string& host, std::uint16_t port, sockaddr_storage& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    // IPv4 is tried first; inet_pton returns 1 only for a complete address, so "::1" falls through
    // to IPv6.
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

std::uint16_t BoundPort(int fd) {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

std::uint16_t PeerPort(int fd) {
    sockaddr_storage address{};
    if (!PeerOf(fd, address)) {
        return 0;
    }
    // The port sits in each family's own structure, so the family chooses the cast.
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

std::string PeerAddress(int fd) {
    sockaddr_storage address{};
    if (!PeerOf(fd, address)) {
        return {};
    }
    // INET6_ADDRSTRLEN fits the longest text of either family, so one buffer serves both.
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = address.ss_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&address)->sin_addr);
    if (::inet_ntop(address.ss_family, bytes, text, sizeof text) == nullptr) {
        return {};
    }
    return text;
}

} // namespace kestrelite
