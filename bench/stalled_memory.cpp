// stalled_memory: the memory of a SOCKS4 proxy holding many stalled connections, and what it gives back after.
// It runs a server on 127.0.0.1 that accepts and never reads, opens CONNECTIONS clients through the proxy to it,
// has every client write until nothing more goes in for a second, then closes every client and server connection.
// The proxy's RSS (VmRSS of /proc/PID/status) is printed as JSON lines: idle before the first connection, loaded
// (the highest sample while the clients write), and after (AFTER_SECONDS after the close).
//
//   stalled_memory PROXY_PORT PROXY_PID [CONNECTIONS [AFTER_SECONDS]]      (defaults: 1000, 3)
//
// Loopback only; every socket has 30 s time-outs, and the program ends itself with alarm() after 10 minutes.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "BenchSockets.h"

namespace {

using Clock = std::chrono::steady_clock;

using bench::Fail;
using bench::Loopback;
using bench::OpenThrough;
using bench::RssKiB;
using bench::SetNonBlocking;
using bench::SetTimeouts;

// Connects to the proxy, asks for 127.0.0.1:port and reads the grant; returns the socket, non-blocking.
int OpenNonBlocking(std::uint16_t proxyPort, std::uint16_t port) {
    const int fd = OpenThrough(proxyPort, port);
    SetNonBlocking(fd);
    return fd;
}

void Print(const char* phase, int connections, long rss, std::int64_t written) {
    std::printf("{\"test\": \"stalled_memory\", \"phase\": \"%s\", \"connections\": %d, \"rss_kib\": %ld, "
                "\"bytes_written\": %lld}\n",
                phase, connections, rss, static_cast<long long>(written));
    std::fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 5) {
        std::fprintf(stderr, "usage: stalled_memory PROXY_PORT PROXY_PID [CONNECTIONS [AFTER_SECONDS]]\n");
        return 2;
    }
    alarm(600);
    const auto proxyPort = static_cast<std::uint16_t>(std::strtol(argv[1], nullptr, 10));
    const long pid = std::strtol(argv[2], nullptr, 10);
    const int connections = argc > 3 ? std::atoi(argv[3]) : 1000;
    const int afterSeconds = argc > 4 ? std::atoi(argv[4]) : 3;
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    // The server: accepts, never reads, takes in little.
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    const int small = 16 << 10;
    setsockopt(listener, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(listener, 4096) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Fail("server");
    }
    const std::uint16_t serverPort = ntohs(address.sin_port);
    std::vector<int> accepted;
    const auto acceptWaiting = [&] {
        for (int fd; (fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC)) >= 0;) {
            accepted.push_back(fd);
        }
    };

    Print("idle", 0, RssKiB(pid), 0);
    std::vector<int> clients;
    for (int i = 0; i < connections; ++i) {
        clients.push_back(OpenNonBlocking(proxyPort, serverPort));
        acceptWaiting();
    }

    // Every client writes until nothing more has gone in for a second (or two minutes have passed).
    static const std::string block(64 << 10, 'x');
    std::int64_t written = 0;
    long loaded = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastProgress = start;
    while (Clock::now() - lastProgress < std::chrono::seconds(1) && Clock::now() - start < std::chrono::minutes(2)) {
        for (const int fd : clients) {
            for (ssize_t n; (n = send(fd, block.data(), block.size(), MSG_DONTWAIT | MSG_NOSIGNAL)) > 0;) {
                written += n;
                lastProgress = Clock::now();
            }
        }
        acceptWaiting();
        loaded = std::max(loaded, RssKiB(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    loaded = std::max(loaded, RssKiB(pid));
    Print("loaded", connections, loaded, written);

    for (const int fd : clients) {
        close(fd);
    }
    for (const int fd : accepted) {
        close(fd);
    }
    std::this_thread::sleep_for(std::chrono::seconds(afterSeconds));
    Print("after", 0, RssKiB(pid), written);
    close(listener);
    return 0;
}
