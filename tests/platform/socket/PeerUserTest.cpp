// Which user a loopback client belongs to, asked of the kernel for real connections: this process's own, and (as
// root) a child's that changed to another user before it connected.

#include "platform/socket/PeerUser.h"

#include <string>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

constexpr std::uint32_t Loopback = 0x7F000001;

// A listening socket on 127.0.0.1 and a free port.
class Listener {
public:
    Listener() {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(Loopback);
        socklen_t size = sizeof address;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0 && ::listen(fd_, 4) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &size) == 0) {
            port_ = ntohs(address.sin_port);
        }
    }
    ~Listener() { ::close(fd_); }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    std::uint16_t Port() const { return port_; }
    int Accept() const { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); }

private:
    int fd_ = -1;
    std::uint16_t port_ = 0;
};

int ConnectTo(std::uint16_t port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(Loopback);
    address.sin_port = htons(port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

TEST(PeerUserTest, AClientOfThisProcessIsOfItsUser) {
    const Listener listener;
    ASSERT_NE(listener.Port(), 0);
    const int client = ConnectTo(listener.Port());
    ASSERT_GE(client, 0);
    const int accepted = listener.Accept();
    ASSERT_GE(accepted, 0);
    const auto ends = EndsOf(accepted);
    ASSERT_TRUE(ends);
    EXPECT_EQ(ends->ownPort, listener.Port());
    EXPECT_EQ(ends->peerAddress, Loopback);
    EXPECT_EQ(PeerUsers().Of(*ends), ::geteuid());
    ::close(accepted);
    ::close(client);
}

TEST(PeerUserTest, AClientOfAnotherUserIsOfThatUser) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can start a client as another user";
    }
    constexpr uid_t Nobody = 65534;
    const Listener listener;
    ASSERT_NE(listener.Port(), 0);
    int done[2];
    ASSERT_EQ(::pipe(done), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        // The client: becomes nobody, connects, and holds the connection until the parent is done.
        ::close(done[1]);
        if (::setresgid(Nobody, Nobody, Nobody) != 0 || ::setresuid(Nobody, Nobody, Nobody) != 0) {
            ::_exit(2);
        }
        const int fd = ConnectTo(listener.Port());
        char byte = 0;
        [[maybe_unused]] const ssize_t ignored = ::read(done[0], &byte, 1);
        ::_exit(fd >= 0 ? 0 : 3);
    }
    ::close(done[0]);
    const int accepted = listener.Accept();
    ASSERT_GE(accepted, 0);
    const auto ends = EndsOf(accepted);
    ASSERT_TRUE(ends);
    EXPECT_EQ(PeerUsers().Of(*ends), Nobody);
    ::close(done[1]);
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    ::close(accepted);
}

// Where the kernel's socket diagnostics cannot answer, /proc/net/tcp does: the line whose local end is the peer's
// and whose remote end is ours, not the line of our own end of the same connection.
TEST(PeerUserTest, ProcNetTcpGivesTheUidOfThePeersSocket) {
    const std::string table =
        "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
        "   0: 0100007F:0438 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 1 1 0 100 0\n"
        "   1: 0100007F:0438 0100007F:B3E2 01 00000000:00000000 00:00000000 00000000     0        0 2 1 0 20 4\n"
        "   2: 0100007F:B3E2 0100007F:0438 01 00000000:00000000 00:00000000 00000000 65534        0 3 1 0 20 4\n";
    const LoopbackEnds ends{Loopback, 0xB3E2, Loopback, 1080};
    EXPECT_EQ(PeerUidInProcNetTcp(table, ends), 65534u);
    EXPECT_EQ(PeerUidInProcNetTcp(table, LoopbackEnds{Loopback, 0xB3E3, Loopback, 1080}), std::nullopt);
    EXPECT_EQ(PeerUidInProcNetTcp("", ends), std::nullopt);
}

} // namespace
} // namespace kestrelite
