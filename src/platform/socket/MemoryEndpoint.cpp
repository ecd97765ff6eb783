/*
 * Drives the test side of one in-memory socket: each action checks that the socket still exists
 * (alive_) and is in the state it needs, updates the fields it shares with MemorySocket, then
 * calls the handler with the socket's tag. MemorySocket calls Closed when its owner closes it and
 * Destroyed from its destructor; after that every action returns at once. PeerClose lets the
 * handler run first, then checks whether the handler closed or destroyed the socket before
 * announcing the close.
 */
#include "platform/socket/MemoryEndpoint.h"

namespace kestrelite {

void MemoryEndpoint::Deliver(std::string_view bytes) {
    if (!alive_ || state != SocketState::Connected) {
        return;
    }
    waiting.append(bytes);
    if (!paused && handler != nullptr) {
        // The count is the whole backlog, not this chunk: delivering 3 bytes and then 4 without a
        // read reports 3, then 7.
        handler->OnDataArrival(tag, static_cast<std::int64_t>(waiting.size()));
    }
}

void MemoryEndpoint::CompleteConnect() {
    if (!alive_ || state != SocketState::Connecting) {
        return;
    }
    state = SocketState::Connected;
    if (handler != nullptr) {
        handler->OnConnect(tag);
    }
}

void MemoryEndpoint::Fail(int number, const std::string& description) {
    if (!alive_ || state == SocketState::Closed) {
        return;
    }
    state = SocketState::Closed;
    if (handler != nullptr) {
        handler->OnError(tag, number, description);
    }
}

void MemoryEndpoint::PeerClose() {
    if (!alive_ || state != SocketState::Connected) {
        return;
    }
    const int closesBefore = closes_;
    peerClosed = true;
    paused = false;
    // With the mark at -1, AnnounceDrained stays silent, so no OnSendDrained follows the peer's
    // close.
    drainMark = -1;
    if (!waiting.empty() && handler != nullptr) {
        // While this is set, MemorySocket::State reports Connected, so the handler reads the last
        // bytes from an apparently open socket.
        draining = true;
        handler->OnDataArrival(tag, static_cast<std::int64_t>(waiting.size()));
        draining = false;
        // closed or destroyed by the handler: the close is no longer this connection's to announce
        if (!alive_ || closes_ != closesBefore) {
            return;
        }
    }
    state = SocketState::Closed;
    if (handler != nullptr) {
        handler->OnClose(tag);
    }
}

std::string MemoryEndpoint::TakeSent() {
    std::string out;
    out.swap(sent);
    return out;
}

void MemoryEndpoint::Drain(std::int64_t queuedLeft) {
    if (!alive_) {
        return;
    }
    queued = queuedLeft;
    AnnounceDrained();
}

void MemoryEndpoint::Closed() {
    // Counting every close lets PeerClose tell whether its handler closed the socket during the
    // drain.
    ++closes_;
    state = SocketState::Closed;
    waiting.clear();
    queued = 0;
    drainMark = -1;
    paused = false;
    peerClosed = false;
    draining = false;
    localPort = 0;
    remoteHost.clear();
    remotePort = 0;
}

void MemoryEndpoint::Destroyed() {
    alive_ = false;
    handler = nullptr;
}

void MemoryEndpoint::AnnounceWaiting() {
    if (alive_ && !paused && !waiting.empty() && handler != nullptr) {
        handler->OnDataArrival(tag, static_cast<std::int64_t>(waiting.size()));
    }
}

void MemoryEndpoint::AnnounceDrained() {
    // Fires once per mark: with mark 10 and 8 queued it announces and resets the mark, and later
    // Drain calls stay silent until NotifyWhenDrained sets another.
    if (alive_ && drainMark >= 0 && queued <= drainMark) {
        drainMark = -1;
        if (handler != nullptr) {
            handler->OnSendDrained(tag);
        }
    }
}

} // namespace kestrelite
