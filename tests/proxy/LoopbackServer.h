#pragma once

// A destination server on a loopback address for the proxy's tests on real sockets.

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include <QByteArray>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "support/Socks4Messages.h"

namespace kestrelite::test {

/// A destination server: keeps what each connection sent, and echoes it back when asked to.
class LoopbackServer {
public:
    explicit LoopbackServer(bool echo, std::uint16_t port = 0, std::uint32_t ipv4 = Localhost) : echo_(echo) {
        listening_ = server_.listen(QHostAddress(ipv4), port);
        QObject::connect(&server_, &QTcpServer::newConnection, &server_, [this] {
            while (QTcpSocket* connection = server_.nextPendingConnection()) {
                connections.push_back(connection);
                received.emplace_back();
                const std::size_t n = connections.size() - 1;
                QObject::connect(connection, &QIODevice::readyRead, connection, [this, connection, n] {
                    if (!reading) {
                        return;
                    }
                    const QByteArray bytes = connection->readAll();
                    received[n].append(bytes.constData(), static_cast<std::size_t>(bytes.size()));
                    if (echo_) {
                        connection->write(bytes);
                    }
                });
            }
        });
    }

    bool Listening() const { return listening_; }
    std::uint16_t Port() const { return server_.serverPort(); }

    std::vector<QTcpSocket*> connections;
    std::vector<std::string> received;
    bool reading = true;

private:
    QTcpServer server_;
    bool echo_;
    bool listening_ = false;
};

/// A server on port 5190, whose connections the proxy relays as FLAP frames, on a loopback address of its own
/// (127.x.y.1, returned in address), so no other test or a real service holds that port. nullptr when no
/// address could be had.
inline std::unique_ptr<LoopbackServer> FlapServer(std::uint32_t& address) {
    std::mt19937 random(std::random_device{}());
    for (int attempt = 0; attempt < 20; ++attempt) {
        address = 0x7F000000 | (random() % 200 + 10) << 16 | (random() % 250 + 2) << 8 | 1;
        auto server = std::make_unique<LoopbackServer>(false, 5190, address);
        if (server->Listening()) {
            return server;
        }
    }
    return nullptr;
}

} // namespace kestrelite::test
