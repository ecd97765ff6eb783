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

} // namespace

NativeListener::NativeListener(NativeSocketFactory& factory)
    : factory_(factory), watcher_([this] { AcceptWaiting(); }, nullptr) {}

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
    watcher_.Watch(fd_);
    return true;
}

std::uint16_t NativeListener::Port() const {
    return Listening() ? BoundPort(fd_) : 0;
}

void NativeListener::Close() {
    ++generation_;
    watcher_.Stop();
    CloseDescriptor(fd_);
}

void NativeListener::AcceptWaiting() {
    // The handler may destroy this object; the factory outlives it.
    NativeSocketFactory& factory = factory_;
    const std::weak_ptr<int> alive = life_;
    const std::uint64_t generation = generation_;
    for (int i = 0; i < MaxAcceptsPerWake; ++i) {
        const int fd = RetryInterrupted([&] { return ::accept4(fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC); });
        if (fd < 0) {
            if (errno == ECONNABORTED) {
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
}

} // namespace kestrelite
