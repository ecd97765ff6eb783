/*
 * Keeps one registration with the thread's SocketPoller for the watched descriptor, and holds that
 * poller alive only while the registration exists. reading_ and writing_ mirror the registered
 * sides, so SetSides skips requests that change nothing and End clears them.
 */
#include "platform/socket/SocketWatcher.h"

#include <utility>

namespace kestrelite {

SocketWatcher::SocketWatcher(std::function<void()> readable, std::function<void()> writable)
    : readable_(std::move(readable)), writable_(std::move(writable)) {}

SocketWatcher::~SocketWatcher() {
    Stop();
}

void SocketWatcher::Watch(int fd) {
    Start(fd, true, false);
}

void SocketWatcher::WatchWriting(int fd) {
    Start(fd, false, true);
}

void SocketWatcher::Start(int fd, bool reading, bool writing) {
    // Starting again first drops any earlier registration, and with it its events still pending in
    // a running batch, before the new Add.
    Stop();
    poller_ = SocketPoller::OfThisThread();
    reading_ = reading;
    writing_ = writing;
    id_ = poller_->Add(fd, *this, reading, writing);
}

void SocketWatcher::Stop() {
    End(false);
}

void SocketWatcher::StopBeforeClose() {
    End(true);
}

void SocketWatcher::End(bool descriptorCloses) {
    if (poller_ == nullptr) {
        return;
    }
    // Kept until the registration is gone: this may be the last watcher of the thread.
    const std::shared_ptr<SocketPoller> poller = std::move(poller_);
    // RemoveClosing skips the epoll_ctl delete, because closing the descriptor takes it out of the
    // epoll set.
    descriptorCloses ? poller->RemoveClosing(id_) : poller->Remove(id_);
    reading_ = false;
    writing_ = false;
}

void SocketWatcher::SetReading(bool on) {
    SetSides(on, writing_);
}

void SocketWatcher::SetWriting(bool on) {
    SetSides(reading_, on);
}

void SocketWatcher::SetSides(bool reading, bool writing) {
    if (reading_ == reading && writing_ == writing) {
        return;
    }
    reading_ = reading;
    writing_ = writing;
    if (poller_ != nullptr) {
        poller_->Change(id_, reading_, writing_);
    }
}

} // namespace kestrelite
