#pragma once

#include <cstdint>
#include <memory>
#include <unordered_map>
#include <unordered_set>

#include "platform/socket/SocketFactory.h"

class QTcpSocket;

namespace kestrelite {

class QtSocket;

/// Creates Qt sockets (QTcpServer / QTcpSocket) that live on the thread that creates them and notify through
/// its event loop. It also holds the connections that a listener has announced and nobody has accepted yet.
/// It must outlive every socket it created.
class QtSocketFactory : public SocketFactory {
public:
    /// The most bytes a socket keeps received and unread; above it the socket stops reading from the system.
    static constexpr std::int64_t ReadBufferSize = 64 << 10;

    QtSocketFactory() = default;
    ~QtSocketFactory() override;
    QtSocketFactory(const QtSocketFactory&) = delete;
    QtSocketFactory& operator=(const QtSocketFactory&) = delete;

    /// A new closed QtSocket.
    std::unique_ptr<Socket> CreateSocket() override;

    /// The bytes held in all open sockets: received and unread, plus queued for sending. For tests and
    /// benchmarks that check the proxy's memory stays bounded.
    std::int64_t HeldBytes() const;

    /// Keeps an announced connection under a new request id and returns the id.
    std::int64_t AddPending(QTcpSocket* connection);
    /// Hands the connection of requestId over to the caller (nullptr when there is none).
    QTcpSocket* TakePending(std::int64_t requestId);
    /// Closes the connection of requestId if nobody took it.
    void DropPending(std::int64_t requestId);

    /// Called by QtSocket when it is created and destroyed.
    void Register(QtSocket* socket);
    void Unregister(QtSocket* socket);

private:
    std::unordered_map<std::int64_t, QTcpSocket*> pending_;
    std::unordered_set<QtSocket*> sockets_;
    std::int64_t nextRequestId_ = 0;
};

} // namespace kestrelite
