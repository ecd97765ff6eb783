#include "platform/socket/NativeClosingConnection.h"

#include <cerrno>

#include <sys/socket.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include "platform/socket/NativeSocketFactory.h"

namespace kestrelite {
namespace {

// The most bytes read and thrown away while waiting for the peer's end.
constexpr std::int64_t MaxDiscarded = 256 << 10;

} // namespace

NativeClosingConnection::NativeClosingConnection(NativeSocketFactory& factory, int fd, std::string unsent)
    : factory_(factory), fd_(fd), unsent_(std::move(unsent)) {
    reader_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    writer_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
    reader_->setEnabled(false);
    QObject::connect(reader_.get(), &QSocketNotifier::activated, reader_.get(), [this] { Readable(); });
    QObject::connect(writer_.get(), &QSocketNotifier::activated, writer_.get(), [this] { Writable(); });
    deadline_ = std::make_unique<QTimer>();
    deadline_->setSingleShot(true);
    QObject::connect(deadline_.get(), &QTimer::timeout, deadline_.get(), [this] { Finish(); });
    deadline_->start(NativeSocketFactory::LingerMilliseconds);
}

NativeClosingConnection::~NativeClosingConnection() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void NativeClosingConnection::Writable() {
    while (head_ < unsent_.size()) {
        const ssize_t sent = ::send(fd_, unsent_.data() + head_, unsent_.size() - head_, MSG_NOSIGNAL);
        if (sent < 0) {
            if (errno == EINTR) {
                continue;
            }
            if (errno != EAGAIN && errno != EWOULDBLOCK) {
                Finish();
            }
            return;
        }
        head_ += static_cast<std::size_t>(sent);
    }
    std::string().swap(unsent_);
    head_ = 0;
    writer_->setEnabled(false);
    // The end of the stream follows the last byte; the descriptor stays open until the peer ends as well.
    ::shutdown(fd_, SHUT_WR);
    reader_->setEnabled(true);
}

void NativeClosingConnection::Readable() {
    std::string& scratch = factory_.Scratch();
    scratch.resize(16 << 10);
    // A bounded number of reads per wake-up: a peer that keeps sending must not hold up the event loop.
    for (int round = 0; round < 16; ++round) {
        const ssize_t got = ::recv(fd_, scratch.data(), scratch.size(), 0);
        if (got > 0) {
            discarded_ += got;
            // A peer that goes on sending after our end gets a reset rather than our reading for it.
            if (discarded_ > MaxDiscarded) {
                Finish();
                return;
            }
            continue;
        }
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            Finish();
        }
        return;
    }
}

void NativeClosingConnection::Finish() {
    if (fd_ < 0) {
        return;
    }
    reader_->setEnabled(false);
    writer_->setEnabled(false);
    deadline_->stop();
    ::close(fd_);
    fd_ = -1;
    factory_.Finished(this);
}

} // namespace kestrelite
