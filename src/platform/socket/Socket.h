#pragma once

// The socket control that the proxy works on: one object per socket, notifications delivered one at a time on
// the thread that runs the event loop. Nothing here throws; failures come back as results or as the error
// notification.

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket/SocketHandler.h"

namespace kestrelite {

/// The state of a socket.
enum class SocketState {
    Closed,     // never used, closed by us, or closed by the peer
    Listening,  // bound to a local port and waiting for connection requests
    Connecting, // an outgoing connection has been asked for and is not complete yet
    Connected,  // bytes flow both ways
};

/// One TCP socket: a listener, an accepted connection or an outgoing connection. A closed socket can be used
/// again (listen, accept or connect anew).
class Socket {
public:
    virtual ~Socket() = default;

    /// Sends this socket's notifications to handler (nullptr: none) with the given tag.
    virtual void SetHandler(SocketHandler* handler, std::int32_t tag) = 0;

    /// Closes the socket, then listens on 127.0.0.1:port (0 picks a free port). Returns false and a readable
    /// reason in error when the port cannot be bound.
    virtual bool Listen(std::uint16_t port, std::string& error) = 0;
    /// The bound local port while listening, else 0.
    virtual std::uint16_t LocalPort() const = 0;

    /// Closes the socket, then takes over the connection that a listener announced with requestId. Returns
    /// false when no such request waits.
    virtual bool Accept(std::int64_t requestId) = 0;

    /// Closes the socket, then starts connecting to host (an IPv4 or IPv6 address as text) and port. The
    /// outcome arrives as OnConnect or OnError.
    virtual void Connect(const std::string& host, std::uint16_t port) = 0;

    /// The number of received bytes waiting to be read.
    virtual std::int64_t BytesWaiting() const = 0;
    /// Takes up to maxBytes waiting bytes out (all of them when maxBytes is negative) into out, replacing what
    /// it held; out keeps its allocation, so a caller that reuses it reads without allocating.
    virtual void GetDataInto(std::string& out, std::int64_t maxBytes) = 0;
    /// Takes up to maxBytes waiting bytes out (all of them when maxBytes is negative); empty when none wait.
    std::string GetData(std::int64_t maxBytes = -1) {
        std::string out;
        GetDataInto(out, maxBytes);
        return out;
    }
    /// Copies up to maxBytes waiting bytes without taking them out.
    virtual std::string PeekData(std::int64_t maxBytes) = 0;
    /// Takes up to maxBytes waiting bytes out (all of them when maxBytes is negative) and sends them through to, as
    /// GetDataInto and to.SendData together would, but inside the system, without copying them through the
    /// program. Returns false, moving nothing, where that cannot be done (this kind of socket, or bytes that must go
    /// first); the caller then takes and sends the bytes itself.
    virtual bool MoveDataInSystem(Socket& /*to*/, std::int64_t /*maxBytes*/) { return false; }

    /// Sends data: hands it to the system at once as far as the system takes it, and queues the rest. Returns
    /// false when the socket is not connected (nothing is queued).
    virtual bool SendData(std::string_view data) = 0;
    /// Queues data to be handed to the system when the current notification is done (before the event loop waits
    /// again), so many small pieces sent in one notification leave together. Returns false when the socket is not
    /// connected (nothing is queued).
    virtual bool QueueData(std::string_view data) = 0;
    /// The number of bytes queued and not yet handed to the system.
    virtual std::int64_t BytesQueued() const = 0;
    /// Asks for one OnSendDrained as soon as BytesQueued is at most mark (at once, through the event loop, when
    /// it already is). A later call replaces the earlier mark.
    virtual void NotifyWhenDrained(std::int64_t mark) = 0;

    /// Stops reading from the peer: no OnDataArrival until ResumeReading; bytes already received stay readable.
    /// Has no effect once the peer has closed (the bytes left are bounded and are handed out before OnClose).
    virtual void PauseReading() = 0;
    /// Reads again; when bytes wait, one OnDataArrival follows through the event loop.
    virtual void ResumeReading() = 0;
    /// Whether reading is paused.
    virtual bool ReadingPaused() const = 0;

    /// Closes the socket without a notification. Bytes already queued are still delivered to the peer. Harmless
    /// on a closed socket.
    virtual void Close() = 0;
    /// The socket's state.
    virtual SocketState State() const = 0;
    /// The port of the peer (for an outgoing connection, the port asked for), or 0.
    virtual std::uint16_t RemotePort() const = 0;
    /// The peer's address as text (for an outgoing connection, the host asked for), or empty.
    virtual std::string RemoteHostIP() const = 0;
};

} // namespace kestrelite
