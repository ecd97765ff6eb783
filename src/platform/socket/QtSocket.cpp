/*
 * Implements Socket on Qt's TCP classes: a QtSocket holds either a listening QTcpServer or one
 * QTcpSocket, and turns their signals into SocketHandler calls. A listener hands each new
 * connection to the factory under a request id. The handler may Accept that id inside
 * OnConnectionRequest; otherwise the connection is dropped. Deferred steps go through Later, which
 * runs them on the event loop only if this object still lives and still holds the same connection.
 * After every handler call, life_ and the current connection are checked, because the handler may
 * close or destroy this object.
 */
#include "platform/socket/QtSocket.h"

#include <algorithm>

#include <QHostAddress>
#include <QMetaObject>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>

#include "platform/socket/QtSocketFactory.h"

namespace kestrelite {
namespace {

// Ends a connection that is no longer ours. A connected one is shut down in order (queued bytes first, then the
// close), so the peer receives everything sent before; the object goes when that is done.
void Release(QTcpSocket* connection) {
    // Cutting every signal first keeps slots that captured the old owner's this from running after
    // it has let go.
    QObject::disconnect(connection, nullptr, nullptr, nullptr);
    if (connection->state() != QAbstractSocket::ConnectedState) {
        // Nothing is connected, so there is nothing to deliver: end it at once.
        connection->abort();
        connection->deleteLater();
        return;
    }
    QObject::connect(connection, &QAbstractSocket::disconnected, connection, &QObject::deleteLater);
    // The object goes on the disconnected signal, or after LingerMilliseconds if the peer never
    // takes the queued bytes; the connection is the timer's context, so the timer goes with it.
    QTimer::singleShot(QtSocket::LingerMilliseconds, connection, [connection] {
        connection->abort();
        connection->deleteLater();
    });
    connection->disconnectFromHost();
}

} // namespace

QtSocket::QtSocket(QtSocketFactory& factory) : factory_(factory) {
    factory_.Register(this);
}

QtSocket::~QtSocket() {
    handler_ = nullptr;
    Close();
    factory_.Unregister(this);
}

void QtSocket::SetHandler(SocketHandler* handler, std::int32_t tag) {
    handler_ = handler;
    tag_ = tag;
}

bool QtSocket::Listen(std::uint16_t port, std::string& error) {
    Close();
    auto* server = new QTcpServer();
    // Binds loopback only; with port 0 the system picks a port, which LocalPort then reports.
    if (!server->listen(QHostAddress::LocalHost, port)) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + server->errorString().toStdString();
        server->deleteLater();
        return false;
    }
    server_ = server;
    // With server_ as the context, this connection ends when the server is deleted in Close.
    QObject::connect(server_, &QTcpServer::newConnection, server_, [this] { AnnounceConnections(); });
    return true;
}

std::uint16_t QtSocket::LocalPort() const {
    return server_ != nullptr ? server_->serverPort() : 0;
}

bool QtSocket::Accept(std::int64_t requestId) {
    Close();
    // Taking the id out of the factory means that the DropPending after OnConnectionRequest finds
    // nothing and leaves this connection open.
    QTcpSocket* connection = factory_.TakePending(requestId);
    if (connection == nullptr) {
        return false;
    }
    Attach(connection);
    return true;
}

void QtSocket::Connect(const std::string& host, std::uint16_t port) {
    Close();
    // Kept so that RemoteHostIP and RemotePort report the target that was asked for, not what it
    // resolved to.
    connectHost_ = host;
    connectPort_ = port;
    auto* connection = new QTcpSocket();
    Attach(connection);
    const QHostAddress address(QString::fromStdString(host));
    // A failure may be announced before connectToHost returns, and its handler may destroy this object.
    if (address.isNull()) {
        // Not a literal address: Qt looks the name up first, which State reports as Connecting.
        connection->connectToHost(QString::fromStdString(host), port);
    } else {
        connection->connectToHost(address, port);
    }
}

std::int64_t QtSocket::BytesWaiting() const {
    return tcp_ != nullptr ? tcp_->bytesAvailable() : 0;
}

void QtSocket::GetDataInto(std::string& out, std::int64_t maxBytes) {
    // Example: 5000 bytes waiting and maxBytes 4096 reads 4096. A negative maxBytes reads all
    // 5000.
    std::int64_t n = BytesWaiting();
    if (maxBytes >= 0) {
        n = std::min(n, maxBytes);
    }
    // resize only fills the part that grows: a reused buffer of the usual read size is not touched twice
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    if (n <= 0) {
        return;
    }
    const qint64 got = tcp_->read(out.data(), n);
    // Trims to what read actually returned; a -1 from read leaves the string empty.
    out.resize(static_cast<std::size_t>(std::max<qint64>(got, 0)));
}

std::string QtSocket::PeekData(std::int64_t maxBytes) {
    // Unlike GetDataInto, a negative maxBytes gives n <= 0 here and so an empty result.
    const std::int64_t n = std::min(BytesWaiting(), maxBytes);
    if (n <= 0) {
        return {};
    }
    std::string out(static_cast<std::size_t>(n), '\0');
    const qint64 got = tcp_->peek(out.data(), n);
    out.resize(static_cast<std::size_t>(std::max<qint64>(got, 0)));
    return out;
}

bool QtSocket::SendData(std::string_view data) {
    if (!QueueData(data)) {
        return false;
    }
    // Flushes at once as well as through the posted flush that QueueData has already scheduled.
    tcp_->flush();
    return true;
}

bool QtSocket::QueueData(std::string_view data) {
    if (tcp_ == nullptr || tcp_->state() != QAbstractSocket::ConnectedState) {
        return false;
    }
    const auto size = static_cast<qint64>(data.size());
    if (size == 0) {
        return true;
    }
    // A short write is reported as a failure, just like a refused one.
    if (tcp_->write(data.data(), size) != size) {
        return false;
    }
    // A posted flush runs before the loop waits again, without waiting for write readiness first.
    if (!flushPosted_) {
        // However many QueueData calls come in one pass of the loop, only one FlushNow is posted;
        // FlushNow clears the flag.
        flushPosted_ = true;
        Later(&QtSocket::FlushNow);
    }
    return true;
}

std::int64_t QtSocket::BytesQueued() const {
    return tcp_ != nullptr ? tcp_->bytesToWrite() : 0;
}

void QtSocket::NotifyWhenDrained(std::int64_t mark) {
    drainMark_ = mark;
    // Already drained to the mark: the notice is posted, not sent, so the handler is not
    // re-entered from its own call. Otherwise bytesWritten brings it; for example, mark 0 with 100
    // bytes queued waits until all 100 are written.
    if (tcp_ != nullptr && BytesQueued() <= mark) {
        Later(&QtSocket::AnnounceDrained);
    }
}

void QtSocket::PauseReading() {
    if (tcp_ != nullptr && !peerClosed_) {
        // Pausing only holds back announcements: Qt keeps reading into its buffer up to
        // ReadBufferSize. Once the peer has closed, pausing is ignored, so the remaining bytes
        // still reach the handler.
        paused_ = true;
    }
}

void QtSocket::ResumeReading() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    if (BytesWaiting() > 0) {
        // The readyRead for these bytes was swallowed while paused, so they are announced again
        // from the event loop.
        Later(&QtSocket::AnnounceWaitingBytes);
    }
}

bool QtSocket::ReadingPaused() const {
    return paused_;
}

void QtSocket::Close() {
    if (server_ != nullptr) {
        QObject::disconnect(server_, nullptr, nullptr, nullptr);
        server_->close();
        // Deleted later, because Close may run inside one of the server's own signals.
        server_->deleteLater();
        server_ = nullptr;
    }
    if (tcp_ != nullptr) {
        Release(tcp_);
        // With tcp_ null, any step that Later queued for the old connection fails its tcp_ ==
        // connection check and does nothing.
        tcp_ = nullptr;
    }
    connectHost_.clear();
    connectPort_ = 0;
    drainMark_ = -1;
    paused_ = false;
    peerClosed_ = false;
    draining_ = false;
    flushPosted_ = false;
}

SocketState QtSocket::State() const {
    if (server_ != nullptr) {
        return server_->isListening() ? SocketState::Listening : SocketState::Closed;
    }
    if (tcp_ == nullptr) {
        return SocketState::Closed;
    }
    // Set only during the final announcement in PeerClosed: the handler can still read what is
    // left, although Qt already reports the connection as gone.
    if (draining_) {
        return SocketState::Connected;
    }
    switch (tcp_->state()) {
    case QAbstractSocket::ConnectedState:
        return SocketState::Connected;
    case QAbstractSocket::HostLookupState:
    case QAbstractSocket::ConnectingState:
        return SocketState::Connecting;
    default:
        return SocketState::Closed;
    }
}

std::uint16_t QtSocket::RemotePort() const {
    if (connectPort_ != 0) {
        return connectPort_;
    }
    return tcp_ != nullptr ? tcp_->peerPort() : 0;
}

std::string QtSocket::RemoteHostIP() const {
    if (!connectHost_.empty()) {
        return connectHost_;
    }
    return tcp_ != nullptr ? tcp_->peerAddress().toString().toStdString() : std::string();
}

void QtSocket::Attach(QTcpSocket* connection) {
    // A connection from the server has the server as its parent; clearing it lets Release and
    // Close decide its lifetime. The read buffer limit bounds what Qt pulls from the system.
    connection->setParent(nullptr);
    connection->setReadBufferSize(QtSocketFactory::ReadBufferSize);
    connection->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    tcp_ = connection;
    // Each handler call is the last thing a slot does: the handler may close or destroy this object.
    QObject::connect(connection, &QAbstractSocket::connected, connection, [this] {
        if (handler_ != nullptr) {
            handler_->OnConnect(tag_);
        }
    });
    QObject::connect(connection, &QIODevice::readyRead, connection, [this] { DataArrived(); });
    QObject::connect(connection, &QAbstractSocket::disconnected, connection, [this] { PeerClosed(); });
    QObject::connect(connection, &QIODevice::bytesWritten, connection, [this] { AnnounceDrained(); });
    QObject::connect(connection, &QAbstractSocket::errorOccurred, connection,
                     [this, connection](QAbstractSocket::SocketError error) {
                         // the peer's orderly close arrives as the disconnected signal
                         if (error == QAbstractSocket::RemoteHostClosedError || handler_ == nullptr) {
                             return;
                         }
                         handler_->OnError(tag_, static_cast<int>(error), connection->errorString().toStdString());
                     });
}

// Each pending connection gets an id and an OnConnectionRequest. DropPending closes it if the
// handler did not Accept it. The alive check comes after DropPending because the factory outlives
// this object, while server_ may not be touched once this object is gone.
void QtSocket::AnnounceConnections() {
    const std::weak_ptr<int> alive = life_;
    while (server_ != nullptr && server_->hasPendingConnections()) {
        QTcpSocket* connection = server_->nextPendingConnection();
        connection->setParent(nullptr);
        const std::int64_t id = factory_.AddPending(connection);
        if (handler_ != nullptr) {
            handler_->OnConnectionRequest(tag_, id);
        }
        factory_.DropPending(id);
        if (alive.expired()) {
            return;
        }
    }
}

void QtSocket::DataArrived() {
    // A paused announcement is dropped, but the bytes stay in Qt's buffer until ResumeReading
    // announces them.
    if (!paused_ && handler_ != nullptr && tcp_ != nullptr) {
        handler_->OnDataArrival(tag_, tcp_->bytesAvailable());
    }
}

void QtSocket::PeerClosed() {
    QTcpSocket* const connection = tcp_;
    if (connection == nullptr) {
        return;
    }
    const std::weak_ptr<int> alive = life_;
    peerClosed_ = true;
    // Unpaused so the last bytes are always announced before OnClose.
    paused_ = false;
    drainMark_ = -1;
    if (handler_ != nullptr && connection->bytesAvailable() > 0) {
        draining_ = true;
        handler_->OnDataArrival(tag_, connection->bytesAvailable());
        // The handler closed, destroyed, or re-used this object while handling the last bytes, so
        // no OnClose is sent for the old connection.
        if (alive.expired() || tcp_ != connection) {
            return;
        }
        draining_ = false;
    }
    if (handler_ != nullptr) {
        handler_->OnClose(tag_);
    }
}

void QtSocket::Later(void (QtSocket::*step)()) {
    const std::weak_ptr<int> alive = life_;
    QTcpSocket* const connection = tcp_;
    // Example: QueueData posts FlushNow and the handler then calls Close. When the step runs, tcp_
    // is null, not connection, so FlushNow is skipped.
    QMetaObject::invokeMethod(
        connection,
        [this, alive, connection, step] {
            if (!alive.expired() && tcp_ == connection) {
                (this->*step)();
            }
        },
        Qt::QueuedConnection);
}

void QtSocket::FlushNow() {
    // Cleared first, so a QueueData made after this point posts a new flush.
    flushPosted_ = false;
    if (tcp_ != nullptr) {
        tcp_->flush();
    }
}

void QtSocket::AnnounceWaitingBytes() {
    if (!paused_ && handler_ != nullptr && tcp_ != nullptr && tcp_->bytesAvailable() > 0) {
        handler_->OnDataArrival(tag_, tcp_->bytesAvailable());
    }
}

void QtSocket::AnnounceDrained() {
    if (drainMark_ >= 0 && tcp_ != nullptr && tcp_->bytesToWrite() <= drainMark_) {
        // Reset before the handler call, so each NotifyWhenDrained produces at most one
        // OnSendDrained, even if the handler sets a new mark.
        drainMark_ = -1;
        if (handler_ != nullptr) {
            handler_->OnSendDrained(tag_);
        }
    }
}

} // namespace kestrelite
