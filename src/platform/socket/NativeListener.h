#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/socket/NativeTimer.h"
#include "platform/socket/ReserveDescriptor.h"
#include "platform/socket/SocketWatcher.h"

namespace kestrelite {

class NativeSocketFactory;
class SocketHandler;

/// The listening side of a NativeSocket: a non-blocking system socket bound to 127.0.0.1 that announces each
/// connection it accepts as a request, which the handler accepts on another socket while it is announced.
/// When the process or the system is out of descriptors, waiting connections are closed at once with the help of
/// a reserve descriptor; when even that fails, or the system is short of memory, the listener stops watching for a
/// moment (BackOffMilliseconds) rather than fail the same accept again and again.
class NativeListener {
public:
    /// How long the listener rests after an accept that failed for want of descriptors or memory.
    static constexpr int BackOffMilliseconds = 100;

    explicit NativeListener(NativeSocketFactory& factory);
    ~NativeListener();
    NativeListener(const NativeListener&) = delete;
    NativeListener& operator=(const NativeListener&) = delete;

    /// Sends connection requests to handler (nullptr: none) with the given tag.
    void SetHandler(SocketHandler* handler, std::int32_t tag);
    /// Listens on 127.0.0.1:port (0 picks a free port) when closed. Returns false and a readable reason in error
    /// when the port cannot be bound.
    bool Listen(std::uint16_t port, std::string& error);
    bool Listening() const { return fd_ >= 0; }
    /// The bound port while listening, else 0.
    std::uint16_t Port() const;
    /// Stops listening. Harmless when closed.
    void Close();

private:
    void AcceptWaiting();
    bool ShedWaiting();
    void BackOff();
    void Resume();

    NativeSocketFactory& factory_;
    SocketHandler* handler_ = nullptr;
    std::int32_t tag_ = 0;
    int fd_ = -1;
    std::uint16_t port_ = 0; // the bound port while listening
    SocketWatcher watcher_;
    ReserveDescriptor reserve_;
    NativeTimer backOff_;
    // Counts the times this listener was closed, so an accept loop can tell that its handler closed it.
    std::uint64_t generation_ = 0;
    // Expires with this object, so an accept loop can tell that its handler destroyed it.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace kestrelite
