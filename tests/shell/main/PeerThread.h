#pragma once

// Loopback peers of the running program on a thread of their own: messenger clients, a messenger server and an
// echo server on plain POSIX sockets. The program's event loop runs on the test's main thread, so these peers go
// on sending and receiving while the program is busy or waiting, as other processes would. Every blocking call
// has a time-out, and every loop stops by count or by its deadline.

#include <chrono>
#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace kestrelite::test {

using PeerClock = std::chrono::steady_clock;

/// One descriptor, closed with its owner.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    Descriptor(Descriptor&& other) noexcept : fd_(other.fd_) { other.fd_ = -1; }
    Descriptor& operator=(Descriptor&& other) noexcept {
        std::swap(fd_, other.fd_);
        return *this;
    }
    int Get() const { return fd_; }
    bool Valid() const { return fd_ >= 0; }

private:
    int fd_;
};

/// Raises the soft limit on open descriptors to at least wanted; false when the hard limit does not allow it.
inline bool RaiseDescriptorLimit(rlim_t wanted) {
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0) {
        return false;
    }
    if (limit.rlim_cur >= wanted) {
        return true;
    }
    if (limit.rlim_max != RLIM_INFINITY && limit.rlim_max < wanted) {
        return false;
    }
    limit.rlim_cur = wanted;
    return setrlimit(RLIMIT_NOFILE, &limit) == 0;
}

inline sockaddr_in LoopbackAddress(std::uint32_t ip, std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(ip);
    return address;
}

/// A blocking TCP socket whose sends and receives give up after two seconds.
inline Descriptor TimedSocket() {
    Descriptor socket(::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0));
    const timeval limit{2, 0};
    setsockopt(socket.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(socket.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    const int on = 1;
    setsockopt(socket.Get(), IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    return socket;
}

/// A listener on ip:port (port 0: any free one), or an invalid descriptor.
inline Descriptor ListenOn(std::uint32_t ip, std::uint16_t port) {
    Descriptor listener = TimedSocket();
    const int on = 1;
    setsockopt(listener.Get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    const sockaddr_in address = LoopbackAddress(ip, port);
    if (bind(listener.Get(), reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
        listen(listener.Get(), 128) != 0) {
        return Descriptor();
    }
    return listener;
}

/// A messenger server on port 5190 of a loopback address of its own (127.0.x.y), so tests never meet a real
/// service; its address goes to ip.
inline Descriptor MessengerListener(std::uint32_t& ip) {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 20; ++attempt) {
        ip = (127u << 24) | ((random() % 200 + 10) << 8) | (random() % 250 + 2);
        if (Descriptor listener = ListenOn(ip, 5190); listener.Valid()) {
            return listener;
        }
    }
    return Descriptor();
}

inline std::uint16_t LocalPort(int fd) {
    sockaddr_in address{};
    socklen_t size = sizeof address;
    getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size);
    return ntohs(address.sin_port);
}

/// The next connection of a listener, or an invalid descriptor when none comes within two seconds.
inline Descriptor AcceptOne(int listener) {
    pollfd wait{listener, POLLIN, 0};
    if (poll(&wait, 1, 2000) != 1) {
        return Descriptor();
    }
    Descriptor accepted(accept4(listener, nullptr, nullptr, SOCK_CLOEXEC));
    const timeval limit{2, 0};
    setsockopt(accepted.Get(), SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(accepted.Get(), SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    return accepted;
}

inline bool SendAll(int fd, const std::string& bytes) {
    std::size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) {
            return false;
        }
        sent += static_cast<std::size_t>(n);
    }
    return true;
}

/// Exactly n bytes, or nullopt when they do not come in time.
inline std::optional<std::string> ReceiveExactly(int fd, std::size_t n) {
    std::string bytes(n, '\0');
    std::size_t got = 0;
    while (got < n) {
        const ssize_t r = ::recv(fd, bytes.data() + got, n - got, 0);
        if (r <= 0) {
            return std::nullopt;
        }
        got += static_cast<std::size_t>(r);
    }
    return bytes;
}

/// The number of received bytes the system holds for fd that nobody has read yet.
inline int Unread(int fd) {
    int bytes = 0;
    return ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : 0;
}

/// A client connected through the SOCKS4 proxy on 127.0.0.1:proxyPort to ip:port, after the grant; or an invalid
/// descriptor.
inline Descriptor ProxiedClient(std::uint16_t proxyPort, std::uint32_t ip, std::uint16_t port) {
    Descriptor client = TimedSocket();
    const sockaddr_in proxy = LoopbackAddress((127u << 24) | 1, proxyPort);
    if (connect(client.Get(), reinterpret_cast<const sockaddr*>(&proxy), sizeof proxy) != 0) {
        return Descriptor();
    }
    const std::string request = std::string{4, 1} // version 4, CONNECT
                                + static_cast<char>(port >> 8) + static_cast<char>(port & 0xFF) +
                                static_cast<char>(ip >> 24) + static_cast<char>((ip >> 16) & 0xFF) +
                                static_cast<char>((ip >> 8) & 0xFF) + static_cast<char>(ip & 0xFF) +
                                std::string("peer", 5); // user id and its zero byte
    const auto reply = SendAll(client.Get(), request) ? ReceiveExactly(client.Get(), 8) : std::nullopt;
    if (!reply || (*reply)[0] != 0 || static_cast<unsigned char>((*reply)[1]) != 0x5A) {
        return Descriptor();
    }
    return client;
}

/// Cuts whole FLAP frames off the front of a receive buffer.
inline std::vector<std::string> TakeFrames(std::string& buffer) {
    std::vector<std::string> frames;
    while (buffer.size() >= 6) {
        const std::size_t size =
            6 + static_cast<unsigned char>(buffer[4]) * 256u + static_cast<unsigned char>(buffer[5]);
        if (buffer.size() < size) {
            break;
        }
        frames.push_back(buffer.substr(0, size));
        buffer.erase(0, size);
    }
    return frames;
}

} // namespace kestrelite::test
