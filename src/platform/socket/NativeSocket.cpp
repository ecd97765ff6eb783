#include "platform/socket/NativeSocket.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>

#include "platform/socket/NativeSocketFactory.h"

namespace kestrelite {
namespace {

// The error number for a host that is not an IP address; system errors use their errno values.
constexpr int NotAnAddressError = -1;

// Reads up to this size are served from one larger read into the socket's buffer.
constexpr std::int64_t SmallRead = 4 << 10;

// Connections accepted per wake-up of a listener, so a flood of them does not hold up the event loop.
constexpr int MaxAcceptsPerWake = 64;

bool Retry(ssize_t result) {
    return result < 0 && errno == EINTR;
}

bool WouldBlock() {
    return errno == EAGAIN || errno == EWOULDBLOCK;
}

void SetNoDelay(int fd) {
    const int on = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
}

void Release(std::unique_ptr<QSocketNotifier>& notifier) {
    if (notifier == nullptr) {
        return;
    }
    notifier->setEnabled(false);
    QObject::disconnect(notifier.get(), nullptr, nullptr, nullptr);
    // The socket may be closed from inside this notifier's own notification.
    notifier.release()->deleteLater();
}

void Enable(QSocketNotifier* notifier, bool on) {
    if (notifier != nullptr && notifier->isEnabled() != on) {
        notifier->setEnabled(on);
    }
}

// Fills address with host (IPv4 or IPv6 text) and port; false when host is no such address.
bool ParseAddress(const std::string& host, std::uint16_t port, sockaddr_storage& address, socklen_t& length) {
    std::memset(&address, 0, sizeof address);
    auto* v4 = reinterpret_cast<sockaddr_in*>(&address);
    if (::inet_pton(AF_INET, host.c_str(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(port);
        length = sizeof(sockaddr_in);
        return true;
    }
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&address);
    if (::inet_pton(AF_INET6, host.c_str(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(port);
        length = sizeof(sockaddr_in6);
        return true;
    }
    return false;
}

} // namespace

NativeSocket::NativeSocket(NativeSocketFactory& factory) : factory_(factory) {
    factory_.Register(this);
}

NativeSocket::~NativeSocket() {
    handler_ = nullptr;
    Close();
    factory_.Unregister(this);
}

void NativeSocket::SetHandler(SocketHandler* handler, std::int32_t tag) {
    handler_ = handler;
    tag_ = tag;
}

bool NativeSocket::Listen(std::uint16_t port, std::string& error) {
    Close();
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const int on = 1;
    if (fd < 0 || ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
        ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 || ::listen(fd, SOMAXCONN) != 0) {
        const int number = errno;
        error = "cannot listen on 127.0.0.1:" + std::to_string(port) + ": " + std::strerror(number);
        if (fd >= 0) {
            ::close(fd);
        }
        return false;
    }
    Open(fd, SocketState::Listening);
    return true;
}

std::uint16_t NativeSocket::LocalPort() const {
    sockaddr_in address{};
    socklen_t length = sizeof address;
    if (state_ != SocketState::Listening || ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    return ntohs(address.sin_port);
}

bool NativeSocket::Accept(std::int64_t requestId) {
    Close();
    const int fd = factory_.TakePending(requestId);
    if (fd < 0) {
        return false;
    }
    SetNoDelay(fd);
    Open(fd, SocketState::Connected);
    return true;
}

void NativeSocket::Connect(const std::string& host, std::uint16_t port) {
    Close();
    connectHost_ = host;
    connectPort_ = port;
    state_ = SocketState::Connecting;
    // Every outcome is announced through the event loop, never from inside this call.
    sockaddr_storage address;
    socklen_t length = 0;
    if (!ParseAddress(host, port, address, length)) {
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
    Open(fd, SocketState::Connecting);
    int result = 0;
    do {
        result = ::connect(fd, reinterpret_cast<const sockaddr*>(&address), length);
    } while (Retry(result));
    if (result == 0) {
        Post(Step::FinishConnect);
    } else if (errno == EINPROGRESS) {
        if (writer_ == nullptr) {
            writer_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
            QObject::connect(writer_.get(), &QSocketNotifier::activated, writer_.get(), [this] { Writable(); });
        }
        Enable(writer_.get(), true);
    } else {
        pendingError_ = errno;
        Post(Step::ReportError);
    }
}

std::int64_t NativeSocket::BytesWaiting() const {
    // What the system holds counts up to ReadChunk: one read never takes more, which bounds what the proxy holds.
    return static_cast<std::int64_t>(Buffered()) + std::min(kernelKnown_, NativeSocketFactory::ReadChunk);
}

void NativeSocket::GetDataInto(std::string& out, std::int64_t maxBytes) {
    std::int64_t n = BytesWaiting();
    if (maxBytes >= 0) {
        n = std::min(n, maxBytes);
    }
    // resize only fills the part that grows: a reused buffer of the usual read size is not touched twice
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    if (n <= 0) {
        return;
    }
    const std::size_t wanted = out.size();
    if (wanted > Buffered() && static_cast<std::int64_t>(wanted) <= SmallRead && BytesWaiting() > n) {
        // Small pieces (frames, headers) are served from one larger read instead of a system call each.
        ReadAhead();
    }
    const std::size_t fromBuffer = std::min(wanted, Buffered());
    std::size_t filled = 0;
    if (fromBuffer > 0) {
        const bool wasFull = static_cast<std::int64_t>(Buffered()) >= NativeSocketFactory::ReadLimit;
        std::memcpy(out.data(), received_.data() + receivedHead_, fromBuffer);
        filled = fromBuffer;
        receivedHead_ += fromBuffer;
        if (receivedHead_ == received_.size()) {
            std::string().swap(received_);
            receivedHead_ = 0;
        }
        if (wasFull) {
            UpdateNotifiers();
        }
    }
    while (filled < wanted && fd_ >= 0) {
        const ssize_t got = ::recv(fd_, out.data() + filled, wanted - filled, 0);
        if (got > 0) {
            filled += static_cast<std::size_t>(got);
            kernelKnown_ = std::max<std::int64_t>(kernelKnown_ - got, 0);
        } else if (!Retry(got)) {
            break; // an end or an error shows at the next wake-up of the reader
        }
    }
    out.resize(filled);
    taken_ += static_cast<std::int64_t>(filled);
}

std::string NativeSocket::PeekData(std::int64_t maxBytes) {
    const std::int64_t n = std::min(BytesWaiting(), maxBytes);
    if (n <= 0) {
        return {};
    }
    const auto wanted = static_cast<std::size_t>(n);
    if (wanted > Buffered() && n <= SmallRead) {
        ReadAhead();
    }
    std::string out = received_.substr(receivedHead_, wanted);
    if (out.size() < wanted && fd_ >= 0) {
        const std::size_t have = out.size();
        out.resize(wanted);
        ssize_t got = 0;
        do {
            got = ::recv(fd_, out.data() + have, wanted - have, MSG_PEEK);
        } while (Retry(got));
        out.resize(have + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    }
    return out;
}

bool NativeSocket::SendData(std::string_view data) {
    if (fd_ < 0 || State() != SocketState::Connected) {
        return false;
    }
    if (data.empty()) {
        return true;
    }
    std::size_t sent = 0;
    if (BytesQueued() == 0) {
        while (sent < data.size()) {
            const ssize_t result = ::send(fd_, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (result >= 0) {
                sent += static_cast<std::size_t>(result);
            } else if (!Retry(result)) {
                if (!WouldBlock()) {
                    // Reported through the event loop, as the handler may be the one sending.
                    pendingError_ = errno;
                    Post(Step::ReportError);
                    return true;
                }
                break;
            }
        }
        if (sent == data.size()) {
            return true;
        }
    }
    AppendToQueue(data.substr(sent));
    if (!FlushQueue()) {
        Post(Step::ReportError);
    }
    return true;
}

bool NativeSocket::QueueData(std::string_view data) {
    if (fd_ < 0 || State() != SocketState::Connected) {
        return false;
    }
    if (data.empty()) {
        return true;
    }
    AppendToQueue(data);
    // A posted flush runs before the loop waits again, without waiting for write readiness first.
    if (!flushPosted_) {
        flushPosted_ = true;
        Post(Step::Flush);
    }
    return true;
}

std::int64_t NativeSocket::BytesQueued() const {
    return static_cast<std::int64_t>(queue_.size() - queueHead_);
}

void NativeSocket::NotifyWhenDrained(std::int64_t mark) {
    drainMark_ = mark;
    if (fd_ >= 0 && BytesQueued() <= mark) {
        Post(Step::AnnounceDrained);
    }
}

void NativeSocket::PauseReading() {
    if (fd_ >= 0 && !peerClosed_) {
        paused_ = true;
    }
}

void NativeSocket::ResumeReading() {
    if (!paused_) {
        return;
    }
    paused_ = false;
    UpdateNotifiers();
    Look();
    if (BytesWaiting() > 0) {
        Post(Step::AnnounceWaiting);
    }
}

bool NativeSocket::ReadingPaused() const {
    return paused_;
}

void NativeSocket::Close() {
    if (fd_ >= 0 && state_ == SocketState::Connected && (BytesQueued() > 0 || KernelBytes() > 0)) {
        // Closing with unread bytes would reset the connection, and the peer could lose what it was sent.
        const int fd = fd_;
        std::string unsent = queue_.substr(queueHead_);
        fd_ = -1;
        Drop();
        factory_.Linger(fd, std::move(unsent));
    } else {
        Drop();
    }
    connectHost_.clear();
    connectPort_ = 0;
}

SocketState NativeSocket::State() const {
    return draining_ ? SocketState::Connected : state_;
}

std::uint16_t NativeSocket::RemotePort() const {
    if (connectPort_ != 0) {
        return connectPort_;
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (fd_ < 0 || state_ != SocketState::Connected ||
        ::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return 0;
    }
    if (address.ss_family == AF_INET6) {
        return ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port);
    }
    return ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
}

std::string NativeSocket::RemoteHostIP() const {
    if (!connectHost_.empty()) {
        return connectHost_;
    }
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    if (fd_ < 0 || state_ != SocketState::Connected ||
        ::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        return {};
    }
    char text[INET6_ADDRSTRLEN] = {};
    const void* bytes = address.ss_family == AF_INET6
                            ? static_cast<const void*>(&reinterpret_cast<const sockaddr_in6*>(&address)->sin6_addr)
                            : static_cast<const void*>(&reinterpret_cast<const sockaddr_in*>(&address)->sin_addr);
    if (::inet_ntop(address.ss_family, bytes, text, sizeof text) == nullptr) {
        return {};
    }
    return text;
}

std::int64_t NativeSocket::HeldBytes() const {
    return static_cast<std::int64_t>(Buffered()) + BytesQueued();
}

void NativeSocket::RunStep(Step step, std::uint64_t generation) {
    if (generation != generation_) {
        return;
    }
    switch (step) {
    case Step::Flush:
        flushPosted_ = false;
        if (state_ != SocketState::Connected) {
            return;
        }
        if (!FlushQueue()) {
            Fail(pendingError_);
            return;
        }
        AnnounceDrained();
        return;
    case Step::AnnounceWaiting:
        Look();
        if (state_ == SocketState::Connected && !paused_ && !announcing_ && BytesWaiting() > 0) {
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

void NativeSocket::Post(Step step) {
    factory_.Post(this, step, generation_);
}

void NativeSocket::Open(int fd, SocketState state) {
    fd_ = fd;
    state_ = state;
    reader_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(reader_.get(), &QSocketNotifier::activated, reader_.get(), [this] { Readable(); });
    UpdateNotifiers();
}

void NativeSocket::Drop() {
    ++generation_;
    Release(reader_);
    Release(writer_);
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
    state_ = SocketState::Closed;
    std::string().swap(received_);
    receivedHead_ = 0;
    std::string().swap(queue_);
    queueHead_ = 0;
    drainMark_ = -1;
    taken_ = 0;
    kernelKnown_ = 0;
    pendingError_ = 0;
    paused_ = false;
    peerClosed_ = false;
    draining_ = false;
    announcing_ = false;
    flushPosted_ = false;
}

void NativeSocket::UpdateNotifiers() {
    const bool reading = fd_ >= 0 && (state_ == SocketState::Listening ||
                                      (state_ == SocketState::Connected && !announcing_ && !peerClosed_ &&
                                       static_cast<std::int64_t>(Buffered()) < NativeSocketFactory::ReadLimit));
    Enable(reader_.get(), reading);
}

void NativeSocket::Readable() {
    if (state_ == SocketState::Listening) {
        // The handler may destroy this object; the factory outlives it.
        NativeSocketFactory& factory = factory_;
        const std::weak_ptr<int> alive = life_;
        const std::uint64_t generation = generation_;
        for (int i = 0; i < MaxAcceptsPerWake; ++i) {
            const int fd = ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) {
                    continue;
                }
                return;
            }
            const std::int64_t id = factory.AddPending(fd);
            if (handler_ != nullptr) {
                handler_->OnConnectionRequest(tag_, id);
            }
            factory.DropPending(id);
            if (alive.expired() || generation_ != generation) {
                return;
            }
        }
        return;
    }
    if (announcing_) {
        // Woken inside a nested event loop of the handler that has these bytes: quiet until it returns.
        UpdateNotifiers();
        return;
    }
    if (state_ != SocketState::Connected) {
        return;
    }
    if (paused_) {
        // Bytes that come in meanwhile are kept (up to ReadLimit), so the peer's end is still seen.
        switch (Pull()) {
        case PullResult::PeerClosed:
            PeerClosed();
            return;
        case PullResult::Failed:
            Fail(pendingError_);
            return;
        case PullResult::Open:
            UpdateNotifiers();
            return;
        }
    }
    if (Look() > 0) {
        Announce(BytesWaiting());
        return;
    }
    // Nothing to read: the peer has ended its stream, or the connection failed.
    char byte = 0;
    ssize_t got = 0;
    do {
        got = ::recv(fd_, &byte, 1, MSG_PEEK);
    } while (Retry(got));
    if (got == 0) {
        PeerClosed();
    } else if (got < 0 && !WouldBlock()) {
        Fail(errno);
    }
}

void NativeSocket::Writable() {
    if (state_ == SocketState::Connecting) {
        int number = 0;
        socklen_t length = sizeof number;
        if (::getsockopt(fd_, SOL_SOCKET, SO_ERROR, &number, &length) != 0) {
            number = errno;
        }
        if (number == 0) {
            FinishConnect();
        } else if (number != EINPROGRESS && number != EALREADY) {
            Fail(number);
        }
        return;
    }
    if (state_ != SocketState::Connected) {
        return;
    }
    if (!FlushQueue()) {
        Fail(pendingError_);
        return;
    }
    AnnounceDrained();
}

void NativeSocket::Announce(std::int64_t waiting) {
    const std::weak_ptr<int> alive = life_;
    const std::uint64_t generation = generation_;
    for (;;) {
        taken_ = 0;
        // A handler that runs a nested event loop must not be woken again for the bytes it is still handling.
        // The reader is switched off only if that happens (see Readable): switching it off and on again for
        // every announcement would cost the event loop an extra wake-up each time.
        announcing_ = true;
        if (handler_ != nullptr) {
            handler_->OnDataArrival(tag_, waiting);
            if (alive.expired() || generation_ != generation) {
                return;
            }
        }
        announcing_ = false;
        const std::int64_t left = waiting - taken_;
        if (paused_ || left <= 0) {
            UpdateNotifiers(); // bytes that came in meanwhile wake the reader again
            return;
        }
        // Bytes left unread leave the system, or the reader would wake for them again and again.
        switch (Pull()) {
        case PullResult::PeerClosed:
            PeerClosed();
            return;
        case PullResult::Failed:
            Fail(pendingError_);
            return;
        case PullResult::Open:
            break;
        }
        UpdateNotifiers();
        waiting = BytesWaiting();
        if (waiting <= left) {
            return; // nothing new: the handler waits for more
        }
    }
}

NativeSocket::PullResult NativeSocket::Pull() {
    DropTakenBytes();
    while (static_cast<std::int64_t>(received_.size()) < NativeSocketFactory::ReadLimit) {
        const std::int64_t kernel = Look();
        const std::size_t have = received_.size();
        if (kernel == 0) {
            char byte = 0;
            ssize_t got = 0;
            do {
                got = ::recv(fd_, &byte, 1, MSG_PEEK);
            } while (Retry(got));
            if (got == 0) {
                return PullResult::PeerClosed;
            }
            if (got < 0) {
                if (WouldBlock()) {
                    return PullResult::Open;
                }
                pendingError_ = errno;
                return PullResult::Failed;
            }
            continue; // a byte came in since the count
        }
        const std::int64_t room = NativeSocketFactory::ReadLimit - static_cast<std::int64_t>(have);
        received_.resize(have + static_cast<std::size_t>(std::min(kernel, room)));
        ssize_t got = 0;
        do {
            got = ::recv(fd_, received_.data() + have, received_.size() - have, 0);
        } while (Retry(got));
        received_.resize(have + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
        kernelKnown_ = std::max<std::int64_t>(kernelKnown_ - std::max<ssize_t>(got, 0), 0);
        if (got == 0) {
            return PullResult::PeerClosed;
        }
        if (got < 0) {
            if (WouldBlock()) {
                return PullResult::Open;
            }
            pendingError_ = errno;
            return PullResult::Failed;
        }
    }
    return PullResult::Open;
}

void NativeSocket::ReadAhead() {
    // Only bytes already counted as waiting: bytes that came in since would sit in the buffer, where the reader
    // cannot see them, and a handler that took what it was told of would never hear of them.
    DropTakenBytes();
    const std::size_t have = received_.size();
    const std::int64_t room = NativeSocketFactory::ReadLimit - static_cast<std::int64_t>(have);
    const std::int64_t wanted = std::min(kernelKnown_, room);
    if (fd_ < 0 || wanted <= 0) {
        return;
    }
    received_.resize(have + static_cast<std::size_t>(wanted));
    ssize_t got = 0;
    do {
        got = ::recv(fd_, received_.data() + have, static_cast<std::size_t>(wanted), 0);
    } while (Retry(got));
    // An end or an error shows at the next wake-up of the reader.
    received_.resize(have + static_cast<std::size_t>(std::max<ssize_t>(got, 0)));
    kernelKnown_ = std::max<std::int64_t>(kernelKnown_ - std::max<ssize_t>(got, 0), 0);
}

void NativeSocket::DropTakenBytes() {
    if (receivedHead_ > 0) {
        received_.erase(0, receivedHead_);
        receivedHead_ = 0;
    }
}

void NativeSocket::AppendToQueue(std::string_view data) {
    // The sent front goes once it is half the queue, so a queue that never empties does not grow without end.
    if (queueHead_ > 0 && queueHead_ >= queue_.size() / 2) {
        queue_.erase(0, queueHead_);
        queueHead_ = 0;
    }
    queue_.append(data);
}

bool NativeSocket::FlushQueue() {
    while (queueHead_ < queue_.size()) {
        const ssize_t sent = ::send(fd_, queue_.data() + queueHead_, queue_.size() - queueHead_, MSG_NOSIGNAL);
        if (sent >= 0) {
            queueHead_ += static_cast<std::size_t>(sent);
            continue;
        }
        if (Retry(sent)) {
            continue;
        }
        if (!WouldBlock()) {
            pendingError_ = errno;
            return false;
        }
        if (writer_ == nullptr) {
            writer_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
            QObject::connect(writer_.get(), &QSocketNotifier::activated, writer_.get(), [this] { Writable(); });
        }
        Enable(writer_.get(), true);
        return true;
    }
    // An idle connection keeps no send buffer.
    std::string().swap(queue_);
    queueHead_ = 0;
    Enable(writer_.get(), false);
    return true;
}

void NativeSocket::FinishConnect() {
    if (state_ != SocketState::Connecting || fd_ < 0) {
        return;
    }
    state_ = SocketState::Connected;
    Enable(writer_.get(), false);
    UpdateNotifiers();
    if (handler_ != nullptr) {
        handler_->OnConnect(tag_);
    }
}

void NativeSocket::PeerClosed() {
    const std::weak_ptr<int> alive = life_;
    const std::uint64_t generation = generation_;
    peerClosed_ = true;
    paused_ = false;
    drainMark_ = -1;
    UpdateNotifiers();
    Look();
    if (handler_ != nullptr && BytesWaiting() > 0) {
        draining_ = true;
        handler_->OnDataArrival(tag_, BytesWaiting());
        if (alive.expired() || generation_ != generation) {
            return;
        }
        draining_ = false;
    }
    // Kept for the handler, as they were before the close.
    const std::string host = connectHost_;
    const std::uint16_t port = connectPort_;
    Close();
    connectHost_ = host;
    connectPort_ = port;
    if (handler_ != nullptr) {
        handler_->OnClose(tag_);
    }
}

void NativeSocket::Fail(int number) {
    const std::string description =
        number == NotAnAddressError ? "Not an IP address: " + connectHost_ : std::string(std::strerror(number));
    Drop();
    if (handler_ != nullptr) {
        handler_->OnError(tag_, number, description);
    }
}

void NativeSocket::AnnounceDrained() {
    if (drainMark_ >= 0 && fd_ >= 0 && BytesQueued() <= drainMark_) {
        drainMark_ = -1;
        if (handler_ != nullptr) {
            handler_->OnSendDrained(tag_);
        }
    }
}

std::int64_t NativeSocket::Look() {
    kernelKnown_ = KernelBytes();
    return kernelKnown_;
}

std::int64_t NativeSocket::KernelBytes() const {
    int count = 0;
    if (fd_ < 0 || state_ != SocketState::Connected || ::ioctl(fd_, FIONREAD, &count) != 0) {
        return 0;
    }
    return count;
}

} // namespace kestrelite
