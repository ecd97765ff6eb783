#include "platform/socket/NativeClosingConnection.h"

#include <sys/socket.h>

#include <QTimer>

#include "platform/socket/NativeSocketFactory.h"
#include "platform/socket/SocketCalls.h"

namespace kestrelite {
namespace {

// The most bytes read and thrown away while waiting for the peer's end.
constexpr std::int64_t MaxDiscarded = 256 << 10;

} // namespace

NativeClosingConnection::NativeClosingConnection(NativeSocketFactory& factory, int fd, std::string unsent)
    : factory_(factory), fd_(fd), unsent_(std::move(unsent)), watcher_([this] { Readable(); }, [this] { Writable(); }) {
    watcher_.WatchWriting(fd_);
    deadline_ = std::make_unique<QTimer>();
    deadline_->setSingleShot(true);
    QObject::connect(deadline_.get(), &QTimer::timeout, deadline_.get(), [this] { Finish(); });
    deadline_->start(NativeSocketFactory::LingerMilliseconds);
}

NativeClosingConnection::~NativeClosingConnection() {
    CloseDescriptor(fd_);
}

void NativeClosingConnection::Writable() {
    const SendResult result = SendTo(fd_, unsent_.Unsent());
    unsent_.Consume(result.sent);
    if (result.error != 0) {
        Finish();
        return;
    }
    if (!unsent_.Empty()) {
        return;
    }
    // The end of the stream follows the last byte; the descriptor stays open until the peer ends as well.
    ::shutdown(fd_, SHUT_WR);
    watcher_.SetSides(true, false);
}

void NativeClosingConnection::Readable() {
    std::string& scratch = factory_.Scratch();
    scratch.resize(16 << 10);
    // A bounded number of reads per wake-up: a peer that keeps sending must not hold up the event loop.
    for (int round = 0; round < 16; ++round) {
        const std::int64_t got = ReceiveFrom(fd_, scratch.data(), scratch.size());
        if (got > 0) {
            discarded_ += got;
            // A peer that goes on sending after our end gets a reset rather than our reading for it.
            if (discarded_ > MaxDiscarded) {
                Finish();
                return;
            }
            continue;
        }
        if (got == 0 || !WouldBlock(got)) {
            Finish();
        }
        return;
    }
}

void NativeClosingConnection::Finish() {
    if (fd_ < 0) {
        return;
    }
    watcher_.SetSides(false, false);
    deadline_->stop();
    CloseDescriptor(fd_);
    factory_.Finished(this);
}

} // namespace kestrelite
