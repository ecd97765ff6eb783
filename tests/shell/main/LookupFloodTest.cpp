// The whole program under a resolver that never answers: it runs in a private mount namespace whose resolv.conf
// names a silent UDP socket on a loopback address, so every DNS query it makes stays on this machine and goes
// unanswered. A flood of SOCKS4a requests for such names, each closed at once, must not keep "localhost" waiting;
// and requests for such names that stay open are refused at once when too many lookups are under way.

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QElapsedTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "support/Loopback.h"
#include "support/Socks4Messages.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::FreePort;
using test::NamedRequest;
using test::ReadExactly;
using test::Server;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;
namespace fs = std::filesystem;

// How many flooding requests are sent, and how long "at once" may take on a busy machine.
constexpr int FloodRequests = 1500;
constexpr int AtOnceMs = 1000;

// A UDP socket on port 53 of a loopback address that reads nothing and answers nothing.
class SilentResolver {
public:
    SilentResolver() {
        for (int last = 9; last < 40 && fd_ < 0; ++last) {
            const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
            sockaddr_in address{};
            address.sin_family = AF_INET;
            address.sin_port = htons(53);
            address.sin_addr.s_addr = htonl(0x7F000000u | static_cast<std::uint32_t>(last)); // 127.0.0.<last>
            if (::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
                fd_ = fd;
                address_ = "127.0.0." + std::to_string(last);
            } else {
                error_ = errno;
                ::close(fd);
            }
        }
    }
    ~SilentResolver() {
        if (fd_ >= 0) {
            ::close(fd_);
        }
    }
    SilentResolver(const SilentResolver&) = delete;
    SilentResolver& operator=(const SilentResolver&) = delete;

    bool Bound() const { return fd_ >= 0; }
    const std::string& Address() const { return address_; }
    int Error() const { return error_; }

private:
    int fd_ = -1;
    int error_ = 0;
    std::string address_;
};

// Connects to the proxy, sends request and closes at once; false when the proxy could not be reached.
bool SendAndClose(std::uint16_t proxyPort, const std::string& request) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const timeval limit{2, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit); // bounds the connect as well
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(proxyPort);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool sent = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0 &&
                      ::send(fd, request.data(), request.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(request.size());
    ::close(fd);
    return sent;
}

class LookupFloodTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!resolver.Bound()) {
            GTEST_SKIP() << "no UDP socket could be bound on port 53 of 127.0.0.9 to 127.0.0.39 ("
                         << std::strerror(resolver.Error()) << "): it takes root or a low ip_unprivileged_port_start";
        }
        const QString unshare = QStandardPaths::findExecutable("unshare");
        if (unshare.isEmpty()) {
            GTEST_SKIP() << "unshare (util-linux) is needed for a private mount namespace";
        }
        home.Replace("XDG_RUNTIME_DIR", runtime.Path());
        port = FreePort();
        fs::copy_file(KESTRELITE_EXECUTABLE, folder.Path() / "kestrelite");
        folder.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(port) + "\r\n0\r\n\r\n");
        const std::string resolvConf = folder.Write("resolv.conf", "nameserver " + resolver.Address() + "\n");

        // Inside the namespace the program sees the silent resolver in place of the system's.
        QStringList arguments{"--mount"};
        if (::geteuid() != 0) {
            arguments << "--map-root-user";
        }
        arguments << "sh"
                  << "-c"
                  << "mount --bind \"$1\" /etc/resolv.conf && exec \"$2\""
                  << "sh" << QString::fromStdString(resolvConf)
                  << QString::fromStdString((folder.Path() / "kestrelite").string());
        program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
        program.start(unshare, arguments);
        ASSERT_TRUE(program.waitForStarted(5000));
        const bool listening = WaitUntil(
            [&] {
                QTcpSocket probe;
                probe.connectToHost(QHostAddress::LocalHost, port);
                return probe.waitForConnected(200) || program.state() == QProcess::NotRunning;
            },
            15000);
        if (program.state() == QProcess::NotRunning) {
            GTEST_SKIP() << "no private mount namespace could be made: "
                         << program.readAllStandardError().toStdString();
        }
        ASSERT_TRUE(listening) << "the program did not listen";
    }

    void TearDown() override {
        if (program.state() == QProcess::NotRunning) {
            return;
        }
        // The resolver threads are still stuck on unanswered queries: the program must end regardless.
        program.terminate();
        EXPECT_TRUE(program.waitForFinished(10000)) << "the program did not end on SIGTERM";
        if (program.state() != QProcess::NotRunning) {
            program.kill();
            program.waitForFinished(5000);
        }
    }

    // Asks the proxy for localhost on a loopback server and returns how long the grant took, in milliseconds, or
    // -1 when no grant came within ten seconds.
    qint64 MillisecondsToGrantLocalhost() {
        Server server;
        EXPECT_TRUE(server.Listening());
        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, port);
        EXPECT_TRUE(WaitUntil([&] { return client.state() == QAbstractSocket::ConnectedState; }));
        QElapsedTimer clock;
        clock.start();
        const std::string request = NamedRequest(server.Port(), "localhost");
        client.write(request.data(), static_cast<qint64>(request.size()));
        const auto reply = ReadExactly(client, 8, 10000);
        if (!reply) {
            return -1;
        }
        EXPECT_EQ(*reply, test::Grant(server.Port(), 0x00000001));
        EXPECT_NE(server.Accept(), nullptr) << "the grant came, the connection to the server did not";
        return clock.elapsed();
    }

    SilentResolver resolver;
    TemporaryHome home;
    TemporaryFolder runtime;
    TemporaryFolder folder;
    std::uint16_t port = 0;
    QProcess program;
};

TEST_F(LookupFloodTest, AfterAFloodOfUnansweredLookupsClosedAtOnceLocalhostIsGrantedWithinASecond) {
    int sent = 0;
    for (int i = 0; i < FloodRequests; ++i) {
        // A new name each time, so nothing is answered from a cache.
        sent += SendAndClose(port, NamedRequest(80, "flood-" + std::to_string(i) + ".example")) ? 1 : 0;
    }
    EXPECT_EQ(sent, FloodRequests);
    const qint64 took = MillisecondsToGrantLocalhost();
    EXPECT_GE(took, 0) << "localhost was not granted";
    EXPECT_LT(took, AtOnceMs);
}

TEST_F(LookupFloodTest, UnansweredLookupsThatStayOpenAreRefusedAtOncePastTheBound) {
    // Far more than a messenger client ever asks for at once.
    constexpr int Held = 600;
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < Held; ++i) {
        auto client = std::make_unique<QTcpSocket>();
        client->connectToHost(QHostAddress::LocalHost, port);
        ASSERT_TRUE(client->waitForConnected(2000)) << "request " << i;
        const std::string request = NamedRequest(80, "held-" + std::to_string(i) + ".example");
        client->write(request.data(), static_cast<qint64>(request.size()));
        clients.push_back(std::move(client));
    }
    // Every request past the bound is answered with a rejection at once; the ones under it are still waiting.
    const auto answered = [&] {
        int count = 0;
        for (const auto& client : clients) {
            count += client->bytesAvailable() >= 8 ? 1 : 0;
        }
        return count;
    };
    WaitUntil([&] { return answered() > Held / 2; }, AtOnceMs * 2);
    int refused = 0;
    for (const auto& client : clients) {
        if (client->bytesAvailable() >= 8) {
            EXPECT_EQ(client->read(8).toStdString(), test::Rejection(80, 0x00000001));
            ++refused;
        }
    }
    EXPECT_GT(refused, Held / 2);
    EXPECT_LT(refused, Held) << "no lookup was let through";
    const qint64 took = MillisecondsToGrantLocalhost();
    EXPECT_GE(took, 0) << "localhost was not granted";
    EXPECT_LT(took, AtOnceMs);
}

} // namespace
} // namespace kestrelite
