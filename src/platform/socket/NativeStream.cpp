#include "platform/socket/NativeStream.h"

#include <cerrno>
#include <cstring>
#include <utility>

#include <sys/socket.h>

#include "platform/socket/NativeSocketFactory.h"
#include "platform/socket/SocketCalls.h"

namespace kestrelite {
namespace {

// The error number for a host that is not an IP address; system errors use their errno values.
constexpr int NotAnAddressError = -1;

// Reads up to this size are served from one larger read into the read buffer.
constexpr std::int64_t SmallRead = 4 << 10;

} // namespace

NativeStream::NativeStream(NativeSocketFactory& factory)
    : factory_(factory), watcher_([this] { Readable(); }, [this] { Writable(); }),
      read_(
          {NativeSocketFactory::ReadLimit, NativeSocketFactory::ReadChunk, SmallRead},
          [this](char* where, std::size_t size) { return ReceiveFrom(fd_, where, size); },
          [this](char* where, std::size_t size) { return ReceiveFrom(fd_, where, size, MSG_PEEK); }) {
    factory_.Register(this);
}

NativeStream::~NativeStream() {
    handler_ = nullptr;
    Close();
    factory_.Unregister(this);
}

void NativeStream::SetHandler(SocketHandler* handler, std::int32_t tag) {
    handler_ = handler;
    tag_ = tag;
}

bool NativeStream::Accept(std::int64_t requestId) {
    const int fd = factory_.TakePending(requestId);
    if (fd < 0) {
        return false;
    }
    SetNoDelay(fd);
    Open(fd, Phase::Connected);
    return true;
}

void NativeStream::Connect(const std::string& host, std::uint16_t port) {
    connectHost_ = host;
    connectPort_ = port;
    phase_ = Phase::Connecting;
    // Every outcome is announced through the event loop, never from inside this call.
    sockaddr_storage address;
    socklen_t length = 0;
    if (!ParseIpAddress(host, port, address, length)) {
        pendingError_ = NotAnAddressError;
        Post(Step::ReportError);
        return;
    }
    const int fd = ::socket(address.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        pendingError_ = errno;
        Post(Step::ReportError);
        return;
    }
    SetNoDelay(fd);
    Open(fd, Phase::Connecting);
    const int result =
        RetryInterrupted([&] { return ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length); });
    if (result != 0 && errno == EINPROGRESS) {
        return; // write readiness tells when it is done
    }
    pendingError_ = result == 0 ? 0 : errno;
    // A connect that ended at once is not watched: the descriptor may look writable without being connected.
    watcher_.SetWriting(false);
    Post(result == 0 ? Step::FinishConnect : Step::ReportError);
}

bool NativeStream::SendData(std::string_view data) {
    if (fd_ < 0 || State() != SocketState::Connected) {
        return false;
    }
    if (data.empty()) {
        return true;
    }
    std::size_t sent = 0;
    if (queue_.Empty()) {
        const SendResult result = SendTo(fd_, data);
        if (result.error != 0) {
            // Reported through the event loop, as the handler may be the one sending.
            pendingError_ = result.error;
            Post(Step::ReportError);
            return true;
        }
        sent = result.sent;
        if (sent == data.size()) {
            return true;
        }
    }
    queue_.Append(data.substr(sent));
    if (!FlushQueue()) {
        Post(Step::ReportError);
    }
    return true;
}

bool NativeStream::QueueData(std::string_view data) {
    if (fd_ < 0 || State() != SocketState::Connected) {
        return false;
    }
    if (data.empty()) {
        return true;
    }
    queue_.Append(data);
    // A posted flush runs before the loop waits again, without waiting for write readiness first.
    if (!flushPosted_) {
        flushPosted_ = true;
        Post(Step::Flush);
    }
    return true;
}

void NativeStream::NotifyWhenDrained(std::int64_t mark) {
    drainMark_ = mark;
    if (fd_ >= 0 && BytesQueued() <= mark) {
        Post(Step::AnnounceDrained);
    }
}

void NativeStream::Close() {
    // After the peer's end the system holds nothing unread (see PeerClosed), so it is not asked.
    if (fd_ >= 0 && State() == SocketState::Connected &&
        (!queue_.Empty() || (phase_ != Phase::Draining && BytesInSystem(fd_) > 0))) {
        // Closing with unread bytes would reset the connection, and the peer could lose what it was sent.
        const int fd = fd_;
        std::string unsent(queue_.Unsent());
        fd_ = -1;
        Drop();
        factory_.Linger(fd, std::move(unsent));
    } else {
        Drop();
    }
    connectHost_.clear();
    connectPort_ = 0;
}

std::uint16_t NativeStream::RemotePort() const {
    if (connectPort_ != 0) {
        return connectPort_;
    }
    return fd_ >= 0 && State() == SocketState::Connected ? PeerPort(fd_) : 0;
}

std::string NativeStream::RemoteHostIP() const {
    if (!connectHost_.empty()) {
        return connectHost_;
    }
    return fd_ >= 0 && State() == SocketState::Connected ? PeerAddress(fd_) : std::string();
}

void NativeStream::RunStep(Step step, std::uint64_t generation) {
    if (generation != generation_) {
        return;
    }
    switch (step) {
    case Step::Flush:
        flushPosted_ = false;
        FlushAndAnnounce();
        return;
    case Step::AnnounceWaiting:
        Look();
        if (State() == SocketState::Connected && !paused_ && !announcing_ && BytesWaiting() > 0) {
            Announce(BytesWaiting());
        }
        return;
    case Step::AnnounceDrained:
        AnnounceDrained();
        return;
    case Step::FinishConnect:
        FinishConnect();
        return;
    case Step::ReportError:
        Fail(pendingError_);
        return;
    }
}

void NativeStream::Post(Step step) {
    factory_.Post(this, step, generation_);
}

void NativeStream::Open(int fd, Phase phase) {
    fd_ = fd;
    phase_ = phase;
    if (phase == Phase::Connecting) {
        watcher_.WatchWriting(fd_);
        return;
    }
    watcher_.Watch(fd_);
    UpdateReading();
}

void NativeStream::Drop() {
    if (fd_ >= 0) {
        factory_.Trimmer().ConnectionEnded();
    }
    ++generation_;
    // A descriptor handed on to linger (fd_ already -1) stays open, so it must leave the epoll set; one closed here
    // leaves it with the close.
    if (fd_ >= 0) {
        watcher_.StopBeforeClose();
    } else {
        watcher_.Stop();
    }
    CloseDescriptor(fd_);
    phase_ = Phase::Closed;
    read_.Clear();
    queue_.Clear();
    drainMark_ = -1;
    pendingError_ = 0;
    SetPaused(false);
    announcing_ = false;
    flushPosted_ = false;
}

void NativeStream::Writable() {
    if (phase_ == Phase::Connecting) {
        const int number = ConnectOutcome(fd_);
        if (number == 0) {
            FinishConnect();
        } else if (number != EINPROGRESS && number != EALREADY) {
            Fail(number);
        }
        return;
    }
    FlushAndAnnounce();
}

void NativeStream::FlushAndAnnounce() {
    if (State() != SocketState::Connected) {
        return;
    }
    if (!FlushQueue()) {
        Fail(pendingError_);
        return;
    }
    AnnounceDrained();
}

bool NativeStream::FlushQueue() {
    const SendResult result = SendTo(fd_, queue_.Unsent());
    queue_.Consume(result.sent);
    if (result.error != 0) {
        pendingError_ = result.error;
        return false;
    }
    // Write readiness is watched only while bytes wait for it.
    watcher_.SetWriting(!queue_.Empty());
    return true;
}

void NativeStream::FinishConnect() {
    if (phase_ != Phase::Connecting || fd_ < 0) {
        return;
    }
    phase_ = Phase::Connected;
    watcher_.SetSides(WantsReading(), false);
    if (handler_ != nullptr) {
        handler_->OnConnect(tag_);
    }
}

void NativeStream::Fail(int number) {
    const std::string description =
        number == NotAnAddressError ? "Not an IP address: " + connectHost_ : std::string(std::strerror(number));
    Drop();
    if (handler_ != nullptr) {
        handler_->OnError(tag_, number, description);
    }
}

void NativeStream::AnnounceDrained() {
    if (drainMark_ >= 0 && fd_ >= 0 && BytesQueued() <= drainMark_) {
        drainMark_ = -1;
        if (handler_ != nullptr) {
            handler_->OnSendDrained(tag_);
        }
    }
}

} // namespace kestrelite
