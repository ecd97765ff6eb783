#pragma once

#include <cstdint>
#include <string>

namespace kestrelite {

/// Receives the notifications of the sockets it was given to. Each notification carries the tag that the
/// receiver chose in Socket::SetHandler, so one receiver can serve many sockets. A handler may close or destroy
/// the socket that notified it; the socket layer touches that socket no more after the handler returns.
class SocketHandler {
public:
    virtual ~SocketHandler() = default;

    /// A listening socket has a connection waiting. Accept it on another socket with requestId before returning;
    /// a request not accepted by then is closed.
    virtual void OnConnectionRequest(std::int32_t tag, std::int64_t requestId) = 0;
    /// An outgoing connection has been established.
    virtual void OnConnect(std::int32_t tag) = 0;
    /// Bytes have arrived; bytesWaiting counts every byte waiting to be read, including bytes left unread by an
    /// earlier notification. Raised only when new bytes come in, or after ResumeReading when bytes wait. A handler
    /// may leave up to 65,541 bytes unread (the largest FLAP frame) while it waits for the rest of a piece: the
    /// socket reads on and announces what comes in.
    virtual void OnDataArrival(std::int32_t tag, std::int64_t bytesWaiting) = 0;
    /// The peer closed the connection. Bytes it sent before closing that are still unread are announced first
    /// by one OnDataArrival, even while reading is paused, and the socket reports Connected during that
    /// notification, so they can still be passed on.
    virtual void OnClose(std::int32_t tag) = 0;
    /// The connection failed (a refused or unreachable connect, a reset). The number is the layer's own.
    virtual void OnError(std::int32_t tag, int number, const std::string& description) = 0;
    /// The bytes queued for sending fell to the mark given to NotifyWhenDrained.
    virtual void OnSendDrained(std::int32_t tag) = 0;
};

} // namespace kestrelite
