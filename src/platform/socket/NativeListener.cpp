#include "platform/socket/NativeListener.h"

#include <cerrno>
#include <cstring>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/socket/NativeSocketFactory.h"
#include "platform/socket/SocketCalls.h"
#include "platform/socket/SocketHandler.h"

namespace kestrelite {
namespace {

// Connections accepted per wake-up, so a flood of them does not hold up the event loop.
constexpr int MaxAcceptsPerWake = 64;

// What a failed accept means for the listener.
enum class AcceptFailure {
    NothingWaits,     // the backlog is empty
    ConnectionFailed, // the waiting connection died before it was taken; the next one may be fine
    OutOfDescriptors, // the process or the system has no descriptor left
    OutOfResources,   // no memory or buffers, or anything else that a second try at once would meet again
};

AcceptFailure Classify(int number) {
    switch (number) {
    case EAGAIN:
#if EWOULDBLOCK != EAGAIN
    case EWOULDBLOCK:
#endif
        return AcceptFailure::NothingWaits;
    // Linux hands pending network errors of the new connection to accept; they concern that connection only.
    case ECONNABORTED:
    case EPROTO:
    case EPERM:
    case ENETDOWN:
    case ENETUNREACH:
    case EHOSTDOWN:
    case EHOSTUNREACH:
    case ENONET:
    case ENOPROTOOPT:
    case EOPNOTSUPP:
        return AcceptFailure::ConnectionFailed;
    case EMFILE:
    case ENFILE:
        return AcceptFailure::OutOfDescriptors;
    default:
        return AcceptFailure::OutOfResources;
    }
}

} // namespace

NativeListener::NativeListener(NativeSocketFactory& factory)
    : factory_(factory), watcher_([this] { AcceptWaiting(); }, nullptr), backOff_([this] { Resume(); }) {}

NativeListener::~NativeListener() {
    Close();
}

void NativeListener::SetHandler(SocketHandler* handler, std::int32_t tag) {
    handler_ = handler;
    tag_ = tag;
}

bool NativeListener::Listen(std::uint16_t port, std::string& error) {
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
    fd_ = fd;
    // Asked for every request (is the destination the proxy itself?): known once, not asked of the system each time.
    port_ = BoundPort(fd_);
    watcher_.Watch(fd_);
    reserve_.Hold();
    return true;
}

std::uint16_t NativeListener::Port() const {
    return Listening() ? port_ : 0;
}

void NativeListener::Close() {
    ++generation_;
    watcher_.Stop();
    backOff_.Stop();
    reserve_.Release();
    CloseDescriptor(fd_);
}

void NativeListener::AcceptWaiting() {
    // The handler may destroy this object; the factory outlives it.
    NativeSocketFactory& factory = factory_;
    const std::weak_ptr<int> alive = life_;
    const std::uint64_t generation = generation_;
    // Taken back as soon as a descriptor is free again after a shortage.
    reserve_.Hold();
    for (int i = 0; i < MaxAcceptsPerWake; ++i) {
        factory.CountAcceptCall();
        const int fd = RetryInterrupted([&] { return ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); });
        if (fd < 0) {
            switch (Classify(errno)) {
            case AcceptFailure::NothingWaits:
                return;
            case AcceptFailure::ConnectionFailed:
                continue;
            case AcceptFailure::OutOfDescriptors:
                if (!ShedWaiting()) {
                    BackOff();
                }
                return;
            case AcceptFailure::OutOfResources:
                BackOff();
                return;
            }
        }
        // Another user's client is closed before a byte of its request is read: it sees the end at once.
        if (!factory.AdmitsPeer(fd)) {
            ::close(fd);
            continue;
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
}

bool NativeListener::ShedWaiting() {
    // With the reserve given up, each waiting connection can be taken in, and is closed at once: its client sees
    // the end straight away, and the notifier stops firing once the backlog is empty. Connections that come later
    // wake the listener, which sheds them the same way until descriptors are free again.
    if (!reserve_.Held()) {
        return false;
    }
    reserve_.Release();
    bool shed = false;
    bool drained = false;
    for (int i = 0; i < MaxAcceptsPerWake && !drained; ++i) {
        factory_.CountAcceptCall();
        const int fd = RetryInterrupted([&] { return ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC); });
        if (fd < 0) {
            const AcceptFailure failure = Classify(errno);
            drained = failure == AcceptFailure::NothingWaits;
            if (failure != AcceptFailure::ConnectionFailed && !drained) {
                break; // another part of the program took the freed descriptor
            }
            continue;
        }
        ::close(fd);
        shed = true;
    }
    reserve_.Hold();
    return shed || drained;
}

void NativeListener::BackOff() {
    // A level-triggered notifier would fire again at once for the same waiting connection.
    watcher_.SetReading(false);
    backOff_.Start(BackOffMilliseconds);
}

void NativeListener::Resume() {
    backOff_.Stop();
    if (Listening()) {
        watcher_.SetReading(true);
    }
}

} // namespace kestrelite
