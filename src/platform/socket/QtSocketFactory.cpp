/*
 * Builds QtSockets, tracks the live ones for byte accounting, and holds the connections a listener
 * has announced until one is claimed. A pending connection goes in through AddPending. During the
 * handler call, Accept takes it with TakePending; afterwards DropPending closes it if nobody did.
 * Connections still pending when the factory is destroyed are aborted.
 */
#include "platform/socket/QtSocketFactory.h"

#include <QTcpSocket>

#include "platform/socket/QtSocket.h"

namespace kestrelite {

QtSocketFactory::~QtSocketFactory() {
    // Unclaimed connections have no other owner, so they are aborted and deleted here.
    for (const auto& [id, connection] : pending_) {
        connection->abort();
        connection->deleteLater();
    }
}

std::unique_ptr<Socket> QtSocketFactory::CreateSocket() {
    return std::make_unique<QtSocket>(*this);
}

std::int64_t QtSocketFactory::HeldBytes() const {
    std::int64_t total = 0;
    for (const QtSocket* socket : sockets_) {
        total += socket->BytesWaiting() + socket->BytesQueued();
    }
    return total;
}

std::int64_t QtSocketFactory::AddPending(QTcpSocket* connection) {
    // Ids start at 1 and only increase, so an id that is taken or dropped is never handed out
    // again.
    const std::int64_t id = ++nextRequestId_;
    pending_.emplace(id, connection);
    return id;
}

QTcpSocket* QtSocketFactory::TakePending(std::int64_t requestId) {
    const auto found = pending_.find(requestId);
    if (found == pending_.end()) {
        return nullptr;
    }
    QTcpSocket* connection = found->second;
    pending_.erase(found);
    return connection;
}

void QtSocketFactory::DropPending(std::int64_t requestId) {
    // Does nothing if Accept already took this id.
    if (QTcpSocket* connection = TakePending(requestId)) {
        connection->abort();
        connection->deleteLater();
    }
}

void QtSocketFactory::Register(QtSocket* socket) {
    sockets_.insert(socket);
}

void QtSocketFactory::Unregister(QtSocket* socket) {
    sockets_.erase(socket);
}

} // namespace kestrelite
