/*
 * Implements Socket over a MemoryEndpoint shared with the factory, so every call reads or writes
 * the fields that the test drives from the other side. Listen, Accept and Connect each begin with
 * Close, which resets the endpoint and counts a close. Notices that a real socket raises later
 * from the event loop (drained sends, resumed reading) are posted to the factory and run in
 * RunPosted; each posted work holds the endpoint by shared_ptr, so it still runs safely after the
 * socket is destroyed.
 */
#include "platform/socket/MemorySocket.h"

#include <algorithm>

#include "platform/socket/MemorySocketFactory.h"

namespace kestrelite {

MemorySocket::MemorySocket(MemorySocketFactory& factory, std::shared_ptr<MemoryEndpoint> endpoint)
    : factory_(factory), endpoint_(std::move(endpoint)) {}

// Closed comes first so the close is counted and the fields reset; Destroyed then drops the
// handler and makes every later endpoint action do nothing.
MemorySocket::~MemorySocket() {
    endpoint_->Closed();
    endpoint_->Destroyed();
}

void MemorySocket::SetHandler(SocketHandler* handler, std::int32_t tag) {
    endpoint_->handler = handler;
    endpoint_->tag = tag;
}

bool MemorySocket::Listen(std::uint16_t port, std::string& error) {
    Close();
    if (factory_.PortTaken(port)) {
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": The bound address is already in use";
        return false;
    }
    endpoint_->state = SocketState::Listening;
    // Port 0 asks for a free port; the factory hands out 50000, then 50001, and so on.
    endpoint_->localPort = port != 0 ? port : factory_.FreePort();
    return true;
}

std::uint16_t MemorySocket::LocalPort() const {
    return endpoint_->state == SocketState::Listening ? endpoint_->localPort : 0;
}

bool MemorySocket::Accept(std::int64_t requestId) {
    Close();
    std::uint16_t remotePort = 0;
    // Only an id offered by the running MemorySocketFactory::Request is found, and taking it
    // removes it, so a second Accept of the same id fails.
    if (!factory_.TakeRequest(requestId, remotePort)) {
        return false;
    }
    endpoint_->state = SocketState::Connected;
    endpoint_->remoteHost = "127.0.0.1";
    endpoint_->remotePort = remotePort;
    // Lets Request return the endpoint that took the connection.
    factory_.NoteAccepted(endpoint_.get());
    return true;
}

void MemorySocket::Connect(const std::string& host, std::uint16_t port) {
    Close();
    endpoint_->state = SocketState::Connecting;
    endpoint_->remoteHost = host;
    endpoint_->remotePort = port;
}

std::int64_t MemorySocket::BytesWaiting() const {
    return static_cast<std::int64_t>(endpoint_->waiting.size());
}

void MemorySocket::GetDataInto(std::string& out, std::int64_t maxBytes) {
    std::string& waiting = endpoint_->waiting;
    // A negative maxBytes takes everything; with 10 bytes waiting, maxBytes 4 takes 4 and leaves
    // 6.
    const std::size_t n = maxBytes < 0 ? waiting.size() : std::min(waiting.size(), static_cast<std::size_t>(maxBytes));
    out.assign(waiting, 0, n);
    waiting.erase(0, n);
}

std::string MemorySocket::PeekData(std::int64_t maxBytes) {
    if (maxBytes <= 0) {
        return {};
    }
    return endpoint_->waiting.substr(0, static_cast<std::size_t>(maxBytes));
}

bool MemorySocket::SendData(std::string_view data) {
    // After PeerClose a send fails even during the drain, while the state is still Connected.
    if (endpoint_->state != SocketState::Connected || endpoint_->peerClosed) {
        return false;
    }
    endpoint_->sent.append(data);
    // Without a hold, queued stays 0, so BytesQueued reports every byte as already gone.
    if (endpoint_->holdSending_) {
        endpoint_->queued += static_cast<std::int64_t>(data.size());
    }
    return true;
}

bool MemorySocket::QueueData(std::string_view data) {
    return SendData(data);
}

std::int64_t MemorySocket::BytesQueued() const {
    return endpoint_->queued;
}

void MemorySocket::NotifyWhenDrained(std::int64_t mark) {
    endpoint_->drainMark = mark;
    // Already at or below the mark, the notice is posted rather than made here, so the handler
    // hears it only after this call returns.
    if (endpoint_->queued <= mark) {
        const std::shared_ptr<MemoryEndpoint> endpoint = endpoint_;
        factory_.Post([endpoint] { endpoint->AnnounceDrained(); });
    }
}

void MemorySocket::PauseReading() {
    // Pausing a closed socket, or one whose peer has closed, is ignored, so PeerClose's drain is
    // never held back.
    if (endpoint_->state == SocketState::Connected && !endpoint_->peerClosed) {
        endpoint_->paused = true;
    }
}

void MemorySocket::ResumeReading() {
    if (!endpoint_->paused) {
        return;
    }
    endpoint_->paused = false;
    // Deliver announced nothing while paused; the posted AnnounceWaiting reports those bytes
    // unless reading is paused again before RunPosted.
    if (!endpoint_->waiting.empty()) {
        const std::shared_ptr<MemoryEndpoint> endpoint = endpoint_;
        factory_.Post([endpoint] { endpoint->AnnounceWaiting(); });
    }
}

bool MemorySocket::ReadingPaused() const {
    return endpoint_->paused;
}

void MemorySocket::Close() {
    endpoint_->Closed();
}

SocketState MemorySocket::State() const {
    return endpoint_->draining ? SocketState::Connected : endpoint_->state;
}

std::uint16_t MemorySocket::RemotePort() const {
    return endpoint_->remotePort;
}

std::string MemorySocket::RemoteHostIP() const {
    return endpoint_->remoteHost;
}

} // namespace kestrelite
