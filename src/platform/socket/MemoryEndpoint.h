#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/socket/Socket.h"
#include "platform/socket/SocketHandler.h"

namespace kestrelite {

class MemorySocketFactory;

/// The state of one in-memory socket and the test's handle on it: the test delivers bytes in exact chunks,
/// completes or fails connects, closes from the peer's side and reads what the socket sent. It outlives the
/// socket (the factory keeps it); once the socket is destroyed every action here does nothing.
class MemoryEndpoint {
public:
    explicit MemoryEndpoint(MemorySocketFactory& factory) : factory_(factory) {}

    /// The peer sends bytes: they join the waiting bytes, and OnDataArrival follows unless reading is paused.
    void Deliver(std::string_view bytes);
    /// The outgoing connection succeeds: Connected, then OnConnect.
    void CompleteConnect();
    /// The connection fails: Closed, then OnError with number and description.
    void Fail(int number, const std::string& description);
    /// The peer closes: bytes still waiting are announced first (the socket still Connected), then Closed and
    /// OnClose.
    void PeerClose();
    /// Everything sent since the last call, and forgets it.
    std::string TakeSent();
    /// From now on sent bytes stay queued (BytesQueued grows) until Drain; by default they leave at once.
    void HoldSending(bool hold) { holdSending_ = hold; }
    /// The peer has read all but queuedLeft bytes: OnSendDrained follows when the queue is at or below the mark.
    void Drain(std::int64_t queuedLeft);

    /// Whether the socket that this endpoint belongs to still exists.
    bool Alive() const { return alive_; }
    /// The number of times the socket was closed by its owner (including the close that starts a Listen,
    /// Accept or Connect).
    int Closes() const { return closes_; }

    // The socket's side, used by MemorySocket.
    SocketHandler* handler = nullptr;
    std::int32_t tag = 0;
    SocketState state = SocketState::Closed;
    std::string waiting;
    std::string sent;
    std::int64_t queued = 0;
    std::int64_t drainMark = -1;
    bool paused = false;
    bool peerClosed = false;
    bool draining = false;
    std::uint16_t localPort = 0;
    std::string remoteHost;
    std::uint16_t remotePort = 0;

    /// Called by MemorySocket.
    void Closed();
    void Destroyed();
    void AnnounceWaiting();
    void AnnounceDrained();

private:
    MemorySocketFactory& factory_;
    bool holdSending_ = false;
    bool alive_ = true;
    int closes_ = 0;

    friend class MemorySocket;
};

} // namespace kestrelite
