#pragma once

// Loopback peers for the tests of the running program: a SOCKS4 client, servers, and FLAP frame reading. Every
// wait is bounded and keeps the event loop running, so the proxy in the same process goes on working.

#include <cstdint>
#include <memory>
#include <optional>
#include <random>
#include <string>

#include <QElapsedTimer>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "core/Bytes.h"
#include "support/EventLoop.h"
#include "support/FlapFrames.h"

namespace kestrelite::test {

/// A port on 127.0.0.1 that was free a moment ago.
inline std::uint16_t FreePort() {
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

/// A server on the given loopback address that keeps the connections it accepts.
class Server {
public:
    explicit Server(const QHostAddress& address = QHostAddress::LocalHost, std::uint16_t port = 0) {
        listening_ = server_.listen(address, port);
    }
    bool Listening() const { return listening_; }
    std::uint16_t Port() const { return server_.serverPort(); }
    QHostAddress Address() const { return server_.serverAddress(); }

    /// The next accepted connection, or nullptr when none comes in time.
    QTcpSocket* Accept(int timeoutMs = 5000) {
        if (!WaitUntil([this] { return server_.hasPendingConnections(); }, timeoutMs)) {
            return nullptr;
        }
        return server_.nextPendingConnection();
    }

private:
    QTcpServer server_;
    bool listening_ = false;
};

/// A server on port 5190 (the messenger's) of a loopback address of its own, so tests never meet a real
/// service; nullptr when none of 20 addresses could be had.
inline std::unique_ptr<Server> MessengerServer() {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 20; ++attempt) {
        const QHostAddress address(QString("127.0.%1.%2").arg(random() % 200 + 10).arg(random() % 250 + 2));
        auto server = std::make_unique<Server>(address, 5190);
        if (server->Listening()) {
            return server;
        }
    }
    return nullptr;
}

/// Connects to the proxy and asks it, by SOCKS4, for address:port. Returns the connected client after the
/// grant, or nullptr.
inline std::unique_ptr<QTcpSocket> Socks4Connect(std::uint16_t proxyPort, const QHostAddress& address,
                                                 std::uint16_t port) {
    auto client = std::make_unique<QTcpSocket>();
    client->connectToHost(QHostAddress::LocalHost, proxyPort);
    if (!WaitUntil([&] { return client->state() == QAbstractSocket::ConnectedState; })) {
        return nullptr;
    }
    const std::uint32_t ip = address.toIPv4Address();
    const Bytes request = Bytes{4, 1} + WordToBytes(port) +
                          Bytes{static_cast<char>(ip >> 24), static_cast<char>(ip >> 16), static_cast<char>(ip >> 8),
                                static_cast<char>(ip)} +
                          Bytes("tester", 7);
    client->write(request.data(), static_cast<qint64>(request.size()));
    if (!WaitUntil([&] { return client->bytesAvailable() >= 8; })) {
        return nullptr;
    }
    const QByteArray reply = client->read(8);
    if (reply.at(0) != 0 || static_cast<unsigned char>(reply.at(1)) != 0x5A) {
        return nullptr;
    }
    return client;
}

inline void Write(QTcpSocket& socket, const Bytes& bytes) {
    socket.write(bytes.data(), static_cast<qint64>(bytes.size()));
}

/// The bytes that wait on the socket now, perhaps none.
inline Bytes ReadAll(QTcpSocket& socket) {
    const QByteArray bytes = socket.readAll();
    return Bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

/// Reads exactly n bytes, or returns nullopt when they do not come in time.
inline std::optional<Bytes> ReadExactly(QTcpSocket& socket, std::int64_t n, int timeoutMs = 5000) {
    if (!WaitUntil([&] { return socket.bytesAvailable() >= n; }, timeoutMs)) {
        return std::nullopt;
    }
    const QByteArray bytes = socket.read(n);
    return Bytes(bytes.constData(), static_cast<std::size_t>(bytes.size()));
}

/// Reads one whole FLAP frame (header included), or nullopt when none comes in time.
inline std::optional<Bytes> ReadFrame(QTcpSocket& socket, int timeoutMs = 5000) {
    const auto header = ReadExactly(socket, 6, timeoutMs);
    if (!header) {
        return std::nullopt;
    }
    const auto body = ReadExactly(socket, BytesToWord(header->substr(4, 2)), timeoutMs);
    if (!body) {
        return std::nullopt;
    }
    return *header + *body;
}

/// A messenger connection through the proxy: the messenger's server, the client's end and the server's end.
struct MessengerLink {
    std::unique_ptr<Server> server;
    std::unique_ptr<QTcpSocket> client;
    QTcpSocket* far = nullptr;
};

/// Opens a messenger connection through the proxy on proxyPort; a test failure, and nullopt, when a step fails.
inline std::optional<MessengerLink> OpenMessengerLink(std::uint16_t proxyPort) {
    MessengerLink link;
    link.server = MessengerServer();
    if (link.server == nullptr) {
        ADD_FAILURE() << "no messenger server could listen";
        return std::nullopt;
    }
    link.client = Socks4Connect(proxyPort, link.server->Address(), link.server->Port());
    if (link.client == nullptr) {
        ADD_FAILURE() << "the proxy did not grant the connection";
        return std::nullopt;
    }
    link.far = link.server->Accept();
    if (link.far == nullptr) {
        ADD_FAILURE() << "the proxy's connection did not reach the messenger server";
        return std::nullopt;
    }
    return link;
}

/// Reads frames until one carries the expected profile; a test failure, and false, when none does in time.
inline bool ReceiveProfile(QTcpSocket& server, const std::string& expected, int timeoutMs = 8000) {
    return ReceiveProfileWith([&](int left) { return ReadFrame(server, left); }, expected, timeoutMs);
}

} // namespace kestrelite::test
