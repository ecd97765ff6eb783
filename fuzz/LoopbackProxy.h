#pragma once
// The proxy control on the native sockets the program ships, for the stream fuzz targets: the proxy listening on
// 127.0.0.1 and one destination server are made once per process, and each input makes one connection through
// them. The target turns the sockets' event loop itself and fails the run when bytes that must come out stay in
// for too many turns in a row: a stall is a finding like a crash.
#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>

#include "FuzzFolder.h"
#include "RelayOwner.h"
#include "platform/socket/NativeSocketFactory.h"
#include "proxy/Ots.h"

namespace kestrelite::fuzz {

/// A non-blocking system socket that a target writes into and reads from, standing for the client or the server.
class RawEnd {
public:
    explicit RawEnd(int fd = -1) : fd_(fd) {}
    ~RawEnd() { Close(); }
    RawEnd(const RawEnd&) = delete;
    RawEnd& operator=(const RawEnd&) = delete;

    bool Open() const { return fd_ >= 0; }
    void Adopt(int fd) {
        Close();
        fd_ = fd;
    }
    void Close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }

    /// Hands queued bytes to the system as far as it takes them and reads whatever waits; true when anything
    /// moved or the peer's end showed.
    bool Move() {
        if (fd_ < 0) {
            return false;
        }
        bool moved = false;
        while (!unsent.empty()) {
            const ssize_t sent = ::send(fd_, unsent.data(), unsent.size(), MSG_NOSIGNAL);
            if (sent <= 0) {
                break; // the system holds enough for now (or the peer is gone, which reading shows)
            }
            unsent.erase(0, static_cast<std::size_t>(sent));
            moved = true;
        }
        char buffer[65536];
        while (!ended) {
            const ssize_t got = ::recv(fd_, buffer, sizeof buffer, 0);
            if (got > 0) {
                received.append(buffer, static_cast<std::size_t>(got));
                moved = true;
            } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
                ended = true; // an end of file or a reset
                moved = true;
            } else {
                break;
            }
        }
        return moved;
    }

    std::string unsent;   // given by the target, not yet taken by the system
    std::string received; // everything read so far
    bool ended = false;   // the peer closed or reset the connection

private:
    int fd_;
};

class LoopbackProxy {
public:
    /// Turns in a row in which nothing moves before a run counts as stalled. Every turn after the first idle one
    /// sleeps IdleSleepMicroseconds, so a stall is declared only after two seconds of standstill at least: far
    /// beyond what the system needs to pass bytes over loopback, even on a busy machine.
    static constexpr int MaxIdleTurns = 20000;
    static constexpr useconds_t IdleSleepMicroseconds = 100;

    /// The proxy, and a server on 127.0.0.1 at a free port, or, with flapPort, on port 5190 (which the proxy cuts
    /// into FLAP frames) of an address in 127.0.0.0/8 that no other process holds.
    explicit LoopbackProxy(bool flapPort) {
        static int argc = 1;
        static char name[] = "kestrelite-fuzz";
        static char* argv[] = {name, nullptr};
        if (QCoreApplication::instance() == nullptr) {
            new QCoreApplication(argc, argv);
        }
        owner.ots = &ots;
        std::string error;
        Check(ots.StartListen(0, error));
        proxyPort_ = ots.ListeningPort();
        server_ = flapPort ? ListenOnFreeAddress(Ots::FlapPort) : Listen(INADDR_LOOPBACK, 0, true);
        Check(server_ >= 0);
        // A port bound without listening: a connection to it is refused.
        refused_ = Listen(INADDR_LOOPBACK, 0, false);
        Check(refused_ >= 0);
    }

    /// The server's address and port as a SOCKS4 request writes them (bytes 3-8).
    std::string ServerDest() const { return DestOf(server_); }
    /// The same for a port whose connections are refused.
    std::string RefusedDest() const { return DestOf(refused_); }

    /// A new client connected to the proxy, or -1 when the system has no connection to spare (the run then skips
    /// the input).
    int ConnectClient() const {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const sockaddr_in address = Address(INADDR_LOOPBACK, proxyPort_);
        if (fd < 0 || ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            if (fd >= 0) {
                ::close(fd);
            }
            return -1;
        }
        SetNonBlocking(fd);
        return fd;
    }

    /// The server side of a connection the proxy made, or -1 while none waits.
    int AcceptServer() const { return ::accept4(server_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); }

    /// Moves what waits on both ends of one connection through the proxy, taking the server's side once the proxy
    /// has connected; whether anything moved.
    bool Move(RawEnd& client, RawEnd& server) const {
        if (!server.Open()) {
            if (const int fd = AcceptServer(); fd >= 0) {
                server.Adopt(fd);
            }
        }
        const bool up = client.Move();
        return server.Move() || up;
    }

    /// Runs the event loop a turn at a time, calling move after each, until done holds; fails the run when move
    /// reports nothing moved for MaxIdleTurns turns in a row.
    void RunUntil(const std::function<bool()>& done, const std::function<bool()>& move) {
        int idle = 0;
        while (!done()) {
            QCoreApplication::processEvents();
            if (move()) {
                idle = 0;
                continue;
            }
            ++idle;
            Check(idle < MaxIdleTurns);
            if (idle > 1) {
                ::usleep(IdleSleepMicroseconds);
            }
        }
    }

    /// One turn of the event loop, then move.
    void Turn(const std::function<bool()>& move) {
        QCoreApplication::processEvents();
        move();
    }

    NativeSocketFactory sockets;
    RelayOwner owner;
    Ots ots{sockets, owner};

private:
    static sockaddr_in Address(std::uint32_t host, std::uint16_t port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(host);
        return address;
    }

    static void SetNonBlocking(int fd) {
        const int flags = ::fcntl(fd, F_GETFL);
        ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    }

    static int Listen(std::uint32_t host, std::uint16_t port, bool listen) {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        const int yes = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
        const sockaddr_in address = Address(host, port);
        if (fd < 0 || ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
            (listen && ::listen(fd, 64) != 0)) {
            if (fd >= 0) {
                ::close(fd);
            }
            return -1;
        }
        return fd;
    }

    // Fuzz processes run side by side (and tests may hold 127.0.0.1:5190): each takes an address of its own in
    // 127.0.0.0/8, starting from one derived from its process id.
    static int ListenOnFreeAddress(std::uint16_t port) {
        const auto start = static_cast<std::uint32_t>(::getpid());
        for (std::uint32_t attempt = 0; attempt < 256; ++attempt) {
            const std::uint32_t host = 0x7F000000 | ((start + attempt * 7919) % 0xFFFFF0 + 2);
            if (const int fd = Listen(host, port, true); fd >= 0) {
                return fd;
            }
        }
        return -1;
    }

    static std::string DestOf(int fd) {
        sockaddr_in address{};
        socklen_t length = sizeof address;
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length);
        // bytes 1-2: port, bytes 3-6: address, both in network order as in the request
        return std::string(reinterpret_cast<const char*>(&address.sin_port), 2) +
               std::string(reinterpret_cast<const char*>(&address.sin_addr.s_addr), 4);
    }

    std::uint16_t proxyPort_ = 0;
    int server_ = -1;
    int refused_ = -1;
};

} // namespace kestrelite::fuzz
