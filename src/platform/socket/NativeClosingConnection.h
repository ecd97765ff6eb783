#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "platform/socket/SendQueue.h"
#include "platform/socket/SocketWatcher.h"

class QTimer;

namespace kestrelite {

class NativeSocketFactory;

/// A connection its socket has closed while bytes were still queued for the peer or unread from it. It hands the
/// queued bytes to the system, sends the end of the stream, reads and throws away what the peer still sends until
/// the peer ends too, then closes the descriptor; so the peer receives everything and no reset cuts it short.
/// A peer that sends much more meanwhile, or has not ended after NativeSocketFactory::LingerMilliseconds, is cut
/// off by closing the descriptor.
class NativeClosingConnection {
public:
    /// Takes over fd and the bytes still to send; reports to factory when done.
    NativeClosingConnection(NativeSocketFactory& factory, int fd, std::string unsent);
    ~NativeClosingConnection();
    NativeClosingConnection(const NativeClosingConnection&) = delete;
    NativeClosingConnection& operator=(const NativeClosingConnection&) = delete;

    /// The bytes still to send.
    std::int64_t HeldBytes() const { return unsent_.Size(); }

private:
    void Writable();
    void Readable();
    void Finish();

    NativeSocketFactory& factory_;
    int fd_;
    SendQueue unsent_;
    std::int64_t discarded_ = 0;
    SocketWatcher watcher_;
    std::unique_ptr<QTimer> deadline_;
};

} // namespace kestrelite
