#include "platform/socket/SocketWatcher.h"

#include <utility>

#include <QSocketNotifier>

namespace kestrelite {
namespace {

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

} // namespace

SocketWatcher::SocketWatcher(std::function<void()> readable, std::function<void()> writable)
    : readable_(std::move(readable)), writable_(std::move(writable)) {}

SocketWatcher::~SocketWatcher() {
    Stop();
}

void SocketWatcher::Watch(int fd) {
    fd_ = fd;
    reader_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    QObject::connect(reader_.get(), &QSocketNotifier::activated, reader_.get(), [this] { readable_(); });
}

void SocketWatcher::Stop() {
    Release(reader_);
    Release(writer_);
    fd_ = -1;
}

void SocketWatcher::SetReading(bool on) {
    Enable(reader_.get(), on);
}

void SocketWatcher::SetWriting(bool on) {
    if (on && writer_ == nullptr) {
        writer_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Write);
        QObject::connect(writer_.get(), &QSocketNotifier::activated, writer_.get(), [this] { writable_(); });
    }
    Enable(writer_.get(), on);
}

} // namespace kestrelite
