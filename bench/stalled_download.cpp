// stalled_download: how long a fresh download through a SOCKS4 proxy takes while stalled connections hold the
// proxy's queue budget, against the same download with none, and whether the stalled connections get every byte
// once they read again.
//
// It runs its servers on 127.0.0.1 and, in order:
// 1. baseline: downloads SIZE_MIB through the proxy from a server that writes them and closes, REPEATS times;
// 2. stalls STALLED connections through the proxy, half of them clients that write to a server that never reads,
//    half clients that never read what their server writes, until nothing more has gone in for a second;
// 3. loaded: the same download REPEATS times beside them;
// 4. drain: every stalled writer ends its stream and every stalled reader reads to the end; the bytes read must
//    equal the bytes written, connection by connection.
// Each download, each phase's median and the drain are printed as JSON lines, with the proxy's RSS
// (VmRSS of /proc/PID/status).
//
//   stalled_download PROXY_PORT PROXY_PID [STALLED [SIZE_MIB [REPEATS]]]      (defaults: 150, 100, 3)
//
// Loopback only; every socket has 30 s time-outs, every loop ends after a bounded time, and the program ends
// itself with alarm() after 10 minutes. Exit status 1 when a download or the drain comes up short.

#include <algorithm>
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
#include <poll.h>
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
using bench::SetReceiveBuffer;
using bench::SetTimeouts;

// A listening socket on 127.0.0.1 with a free port; receiveBuffer > 0 sets the accepted sockets' receive buffer.
int Listen(std::uint16_t& port, int receiveBuffer) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (receiveBuffer > 0) {
        SetReceiveBuffer(fd, receiveBuffer);
    }
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(fd, 4096) != 0 ||
        getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        Fail("listen");
    }
    port = ntohs(address.sin_port);
    return fd;
}

// Waits up to 30 s for a connection on listener; returns it, blocking, with time-outs.
int AcceptOne(int listener) {
    pollfd waiting{listener, POLLIN, 0};
    if (poll(&waiting, 1, 30000) != 1) {
        Fail("accept (no connection within 30 s)");
    }
    const int fd = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) {
        Fail("accept");
    }
    SetTimeouts(fd);
    return fd;
}

const std::string& Block() {
    static const std::string block(256 << 10, 'x');
    return block;
}

// One download of size bytes from a server on listener through the proxy; returns the seconds from the
// connect to the last byte, or -1 when fewer bytes arrived.
double Download(std::uint16_t proxyPort, int listener, std::uint16_t port, std::int64_t size) {
    std::thread server([&] {
        const int fd = AcceptOne(listener);
        for (std::int64_t sent = 0; sent < size;) {
            const auto piece = static_cast<std::size_t>(std::min<std::int64_t>(Block().size(), size - sent));
            const ssize_t n = send(fd, Block().data(), piece, MSG_NOSIGNAL);
            if (n <= 0) {
                break; // the client sees the shortfall
            }
            sent += n;
        }
        close(fd);
    });
    const Clock::time_point start = Clock::now();
    const int fd = OpenThrough(proxyPort, port);
    static std::vector<char> buffer(256 << 10);
    std::int64_t got = 0;
    for (ssize_t n; (n = recv(fd, buffer.data(), buffer.size(), 0)) > 0;) {
        got += n;
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    close(fd);
    server.join();
    return got == size ? seconds : -1;
}

// A stalled connection: one end writes, the other does not read until the drain.
struct Stalled {
    int writer = -1;
    int reader = -1;
    std::int64_t written = 0;
    std::int64_t read = 0;
    bool ended = false; // the reader saw the end of the stream
};

// Writes into every stalled connection until nothing more has gone in for a second (at most two minutes);
// returns the highest RSS sampled meanwhile.
long Stall(std::vector<Stalled>& stalled, long pid) {
    long highest = 0;
    const Clock::time_point start = Clock::now();
    Clock::time_point lastProgress = start;
    while (Clock::now() - lastProgress < std::chrono::seconds(1) && Clock::now() - start < std::chrono::minutes(2)) {
        for (Stalled& one : stalled) {
            for (ssize_t n; (n = send(one.writer, Block().data(), 64 << 10, MSG_DONTWAIT | MSG_NOSIGNAL)) > 0;) {
                one.written += n;
                lastProgress = Clock::now();
            }
        }
        highest = std::max(highest, RssKiB(pid));
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return std::max(highest, RssKiB(pid));
}

// Ends every writer's stream and reads every reader to the end, until no byte has come for 30 s; returns the
// seconds it took.
double Drain(std::vector<Stalled>& stalled) {
    for (Stalled& one : stalled) {
        shutdown(one.writer, SHUT_WR);
        SetNonBlocking(one.reader);
    }
    static std::vector<char> buffer(256 << 10);
    const Clock::time_point start = Clock::now();
    Clock::time_point lastProgress = start;
    std::size_t open = stalled.size();
    while (open > 0 && Clock::now() - lastProgress < std::chrono::seconds(30)) {
        std::vector<pollfd> readers;
        for (const Stalled& one : stalled) {
            if (!one.ended) {
                readers.push_back({one.reader, POLLIN, 0});
            }
        }
        poll(readers.data(), readers.size(), 1000);
        for (Stalled& one : stalled) {
            if (one.ended) {
                continue;
            }
            ssize_t n = 0;
            while ((n = recv(one.reader, buffer.data(), buffer.size(), 0)) > 0) {
                one.read += n;
                lastProgress = Clock::now();
            }
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) {
                one.ended = true;
                --open;
            }
        }
    }
    return std::chrono::duration<double>(Clock::now() - start).count();
}

void PrintDownload(const char* phase, int stalled, double seconds, std::int64_t size, long rss) {
    std::printf("{\"test\": \"stalled_download\", \"phase\": \"%s\", \"stalled\": %d, \"seconds\": %.3f, "
                "\"mib_per_s\": %.1f, \"rss_kib\": %ld}\n",
                phase, stalled, seconds, seconds > 0 ? static_cast<double>(size) / (1 << 20) / seconds : 0.0, rss);
    std::fflush(stdout);
}

// Runs repeats downloads, printing each; returns their median seconds, or -1 when one came up short.
double Downloads(const char* phase, int stalled, int repeats, std::uint16_t proxyPort, std::int64_t size, long pid) {
    std::uint16_t port = 0;
    const int listener = Listen(port, 0);
    std::vector<double> times;
    for (int i = 0; i < repeats; ++i) {
        const double seconds = Download(proxyPort, listener, port, size);
        PrintDownload(phase, stalled, seconds, size, RssKiB(pid));
        if (seconds < 0) {
            close(listener);
            return -1;
        }
        times.push_back(seconds);
    }
    close(listener);
    std::sort(times.begin(), times.end());
    return times[times.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 3 || argc > 6) {
        std::fprintf(stderr, "usage: stalled_download PROXY_PORT PROXY_PID [STALLED [SIZE_MIB [REPEATS]]]\n");
        return 2;
    }
    alarm(600);
    const auto proxyPort = static_cast<std::uint16_t>(std::strtol(argv[1], nullptr, 10));
    const long pid = std::strtol(argv[2], nullptr, 10);
    const int count = argc > 3 ? std::atoi(argv[3]) : 150;
    const std::int64_t size = (argc > 4 ? std::atoll(argv[4]) : 100) << 20;
    const int repeats = std::max(1, argc > 5 ? std::atoi(argv[5]) : 3);
    rlimit files{};
    getrlimit(RLIMIT_NOFILE, &files);
    files.rlim_cur = files.rlim_max;
    setrlimit(RLIMIT_NOFILE, &files);

    const double baseline = Downloads("baseline", 0, repeats, proxyPort, size, pid);
    PrintDownload("baseline_median", 0, baseline, size, RssKiB(pid));

    // Stalled servers take in little, and so do stalled clients: the bytes wait in the proxy, not in the system.
    constexpr int SmallBuffer = 16 << 10;
    std::uint16_t sinkPort = 0;
    std::uint16_t floodPort = 0;
    const int sink = Listen(sinkPort, SmallBuffer);
    const int flood = Listen(floodPort, 0);
    std::vector<Stalled> stalled(static_cast<std::size_t>(count));
    for (int i = 0; i < count; ++i) {
        Stalled& one = stalled[static_cast<std::size_t>(i)];
        if (i % 2 == 0) {
            one.writer = OpenThrough(proxyPort, sinkPort);
            one.reader = AcceptOne(sink);
        } else {
            one.reader = OpenThrough(proxyPort, floodPort, SmallBuffer);
            one.writer = AcceptOne(flood);
        }
    }
    const long held = Stall(stalled, pid);
    std::int64_t written = 0;
    for (const Stalled& one : stalled) {
        written += one.written;
    }
    std::printf("{\"test\": \"stalled_download\", \"phase\": \"stalled\", \"stalled\": %d, \"rss_kib\": %ld, "
                "\"bytes_written\": %lld}\n",
                count, held, static_cast<long long>(written));
    std::fflush(stdout);

    const double loaded = Downloads("loaded", count, repeats, proxyPort, size, pid);
    PrintDownload("loaded_median", count, loaded, size, RssKiB(pid));

    const double drainSeconds = Drain(stalled);
    int complete = 0;
    std::int64_t read = 0;
    for (const Stalled& one : stalled) {
        complete += one.ended && one.read == one.written ? 1 : 0;
        read += one.read;
        close(one.writer);
        close(one.reader);
    }
    std::printf("{\"test\": \"stalled_download\", \"phase\": \"drain\", \"stalled\": %d, \"complete\": %d, "
                "\"bytes_written\": %lld, \"bytes_read\": %lld, \"seconds\": %.3f}\n",
                count, complete, static_cast<long long>(written), static_cast<long long>(read), drainSeconds);
    std::fflush(stdout);
    close(sink);
    close(flood);
    return baseline > 0 && loaded > 0 && complete == count ? 0 : 1;
}
