#pragma once

#include <cstdint>
#include <string>

#include "core/Bytes.h"
#include "proxy/MessengerReason.h"

namespace kestrelite {

/// The owner of the proxy control: it receives everything the proxy reads and sends it on through Ots's
/// methods. Arguments are passed by reference; a handler may change them, and Ots does not read them again.
/// Handlers run synchronously on the event-loop thread, inside Ots's socket notifications, and never run a nested
/// event loop. A handler that cannot finish a client's frame at once (it waits for something) calls
/// Ots::HoldClient before it returns, and later, while Ots::Connection still names the same connection, sends
/// the frame and calls Ots::ReleaseClient: the client's next frames wait behind it, and everything else flows on.
class OtsOwner {
public:
    virtual ~OtsOwner() = default;
    /// One whole FLAP frame from the server of slot Index (the messenger's connections), as received.
    virtual void AIMIn(std::int16_t Index, Bytes& data) = 0;
    /// One whole FLAP frame from the messenger client of slot Index (the messenger's connections), as received; the
    /// only handler that may hold the client back (see above).
    virtual void AIMOut(std::int16_t Index, Bytes& data) = 0;
    /// Whether DataIn and DataOut do nothing but send the bytes on unchanged (SendSock to the other side). Then
    /// the proxy sends raw bytes on itself, where it can inside the system without copying them, and calls
    /// neither.
    virtual bool RelaysRawBytesUnchanged() const { return false; }
    /// Raw bytes from the server of slot Index; port is the slot's destination port.
    virtual void DataIn(std::int16_t Index, std::uint16_t port, Bytes& data) = 0;
    /// Raw bytes from the messenger client of slot Index; port is the slot's destination port.
    virtual void DataOut(std::int16_t Index, std::uint16_t port, Bytes& data) = 0;
    /// The connection of slot Index, whose request was just accepted, is the messenger's, for the reason why; its
    /// bytes will come as frames (AIMIn, AIMOut). Raised once per such connection, before its server connection is
    /// made.
    virtual void MessengerConnection(std::int16_t /*Index*/, MessengerReason /*why*/) {}
    /// A status change or failure of slot Index ("Connecting: ...", "Local Socket Closed", ...), to be shown;
    /// whether the connection closed is told by ConnectionClosed, never by this text.
    virtual void SocketEvent(std::int16_t Index, std::string& Description) = 0;
    /// The connection of slot Index ended, however it ended: closed by either side, failed ("Socket Error: ..."),
    /// closed by CloseSock or CheckSock, or cut by StopListen. Raised once per connection, after the status text
    /// that reports the end when there is one, and never for a slot that carries no connection. The slot may
    /// carry a new connection afterwards, so whatever was kept for this one goes.
    virtual void ConnectionClosed(std::int16_t Index) = 0;
};

} // namespace kestrelite
