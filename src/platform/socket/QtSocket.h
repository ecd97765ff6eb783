#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/socket/Socket.h"

class QTcpServer;
class QTcpSocket;

namespace kestrelite {

class QtSocketFactory;

/// A Socket on QTcpServer / QTcpSocket. Listens on 127.0.0.1 only. Reads are bounded by
/// QtSocketFactory::ReadBufferSize; a closed connection with bytes still queued for sending is flushed in the
/// background (and dropped after a while if the peer does not read).
class QtSocket : public Socket {
public:
    /// How long a closed connection may take to deliver what was queued before it is dropped.
    static constexpr int LingerMilliseconds = 30000;

    explicit QtSocket(QtSocketFactory& factory);
    ~QtSocket() override;
    QtSocket(const QtSocket&) = delete;
    QtSocket& operator=(const QtSocket&) = delete;

    void SetHandler(SocketHandler* handler, std::int32_t tag) override;
    bool Listen(std::uint16_t port, std::string& error) override;
    std::uint16_t LocalPort() const override;
    bool Accept(std::int64_t requestId) override;
    void Connect(const std::string& host, std::uint16_t port) override;
    std::int64_t BytesWaiting() const override;
    void GetDataInto(std::string& out, std::int64_t maxBytes) override;
    std::string PeekData(std::int64_t maxBytes) override;
    bool SendData(std::string_view data) override;
    bool QueueData(std::string_view data) override;
    std::int64_t BytesQueued() const override;
    void NotifyWhenDrained(std::int64_t mark) override;
    void PauseReading() override;
    void ResumeReading() override;
    bool ReadingPaused() const override;
    void Close() override;
    SocketState State() const override;
    std::uint16_t RemotePort() const override;
    std::string RemoteHostIP() const override;

private:
    void Attach(QTcpSocket* connection);
    void AnnounceConnections();
    void DataArrived();
    void PeerClosed();
    void Later(void (QtSocket::*step)());
    void FlushNow();
    void AnnounceWaitingBytes();
    void AnnounceDrained();

    QtSocketFactory& factory_;
    SocketHandler* handler_ = nullptr;
    std::int32_t tag_ = 0;
    QTcpServer* server_ = nullptr;
    QTcpSocket* tcp_ = nullptr;
    std::string connectHost_;
    std::uint16_t connectPort_ = 0;
    std::int64_t drainMark_ = -1;
    bool paused_ = false;
    bool peerClosed_ = false;
    bool draining_ = false;
    bool flushPosted_ = false;
    // Expires with this object, so work queued on the event loop can tell that it is gone.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace kestrelite
