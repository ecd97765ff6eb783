#pragma once

// What the stalled-connection benchmarks share: the proxy's resident memory, loopback sockets with time-outs so
// that no loop can wait for ever, and a connection through the proxy.

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

namespace bench {

/// VmRSS of /proc/PID/status in KiB; -1 when it cannot be read.
inline long RssKiB(long pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            return std::strtol(line.c_str() + 6, nullptr, 10);
        }
    }
    return -1;
}

inline sockaddr_in Loopback(std::uint16_t port) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

/// 30 s for every read and write on fd.
inline void SetTimeouts(int fd) {
    const timeval limit{30, 0};
    setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
}

inline void SetReceiveBuffer(int fd, int bytes) {
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
}

inline void SetNonBlocking(int fd) {
    fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
}

/// Says what failed, with the system's reason, and ends the benchmark.
[[noreturn]] inline void Fail(const char* what) {
    std::perror(what);
    std::exit(1);
}

// Connects to the proxy, asks for 127.0.0.1:port and reads the grant; returns the socket, blocking, with
// time-outs. receiveBuffer > 0 sets the client's receive buffer first.
inline int OpenThrough(std::uint16_t proxyPort, std::uint16_t port, int receiveBuffer = 0) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        Fail("socket");
    }
    SetTimeouts(fd);
    if (receiveBuffer > 0) {
        SetReceiveBuffer(fd, receiveBuffer);
    }
    const sockaddr_in proxy = Loopback(proxyPort);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&proxy), sizeof proxy) != 0) {
        Fail("connect to the proxy");
    }
    // version 4, CONNECT, port, 127.0.0.1, user id "b" and its zero byte
    const unsigned char request[] = {
        4, 1, static_cast<unsigned char>(port >> 8), static_cast<unsigned char>(port), 127, 0, 0, 1, 'b', 0};
    if (send(fd, request, sizeof request, MSG_NOSIGNAL) != static_cast<ssize_t>(sizeof request)) {
        Fail("send the request");
    }
    unsigned char grant[8];
    std::size_t got = 0;
    while (got < sizeof grant) {
        const ssize_t n = recv(fd, grant + got, sizeof grant - got, 0);
        if (n <= 0) {
            Fail("read the grant");
        }
        got += static_cast<std::size_t>(n);
    }
    if (grant[1] != 0x5A) {
        std::fprintf(stderr, "the proxy refused the request\n");
        std::exit(1);
    }
    return fd;
}

} // namespace bench
