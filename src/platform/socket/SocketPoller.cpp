#include "platform/socket/SocketPoller.h"

#include <sys/epoll.h>
#include <unistd.h>

#include <QSocketNotifier>
#include <QTimer>

#include "platform/socket/SocketCalls.h"
#include "platform/socket/SocketWatcher.h"

namespace kestrelite {
namespace {

thread_local std::weak_ptr<SocketPoller> current;

std::uint32_t IndexOf(SocketPoller::Id id) {
    return static_cast<std::uint32_t>(id & 0xFFFFFFFFu);
}

std::uint32_t GenerationOf(SocketPoller::Id id) {
    return static_cast<std::uint32_t>(id >> 32);
}

// What a watcher's reading side hears about, as with Qt's read notifiers: bytes, the peer's end, or a failure.
constexpr std::uint32_t ReadEvents = EPOLLIN | EPOLLHUP | EPOLLERR;
// What its writing side hears about: room to write, or a failure (a failed connect shows here).
constexpr std::uint32_t WriteEvents = EPOLLOUT | EPOLLHUP | EPOLLERR;

} // namespace

std::shared_ptr<SocketPoller> SocketPoller::OfThisThread() {
    std::shared_ptr<SocketPoller> poller = current.lock();
    if (poller == nullptr) {
        poller.reset(new SocketPoller());
        current = poller;
    }
    return poller;
}

SocketPoller::SocketPoller() : epoll_(::epoll_create1(EPOLL_CLOEXEC)) {
    notifier_ = std::make_unique<QSocketNotifier>(epoll_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { Dispatch(); });
    awake_ = std::make_unique<QTimer>();
    awake_->setInterval(0);
    QObject::connect(awake_.get(), &QTimer::timeout, awake_.get(), [this] { StayAwake(); });
}

SocketPoller::~SocketPoller() {
    awake_->stop();
    QObject::disconnect(awake_.get(), nullptr, nullptr, nullptr);
    awake_.release()->deleteLater();
    notifier_->setEnabled(false);
    QObject::disconnect(notifier_.get(), nullptr, nullptr, nullptr);
    // The last watcher may go from inside a batch, that is inside this notifier's own notification.
    notifier_.release()->deleteLater();
    CloseDescriptor(epoll_);
}

SocketPoller::Id SocketPoller::Add(int fd, SocketWatcher& watcher, bool reading, bool writing) {
    std::uint32_t index = 0;
    if (free_.empty()) {
        index = static_cast<std::uint32_t>(entries_.size());
        entries_.emplace_back();
    } else {
        index = free_.back();
        free_.pop_back();
    }
    Entry& entry = entries_[index];
    entry.watcher = &watcher;
    entry.fd = fd;
    const Id id = static_cast<Id>(entry.generation) << 32 | index;
    entry.reading = reading;
    entry.writing = writing;
    Apply(entry, id);
    return id;
}

void SocketPoller::Change(Id id, bool reading, bool writing) {
    Entry* entry = Find(id);
    if (entry == nullptr || (entry->reading == reading && entry->writing == writing)) {
        return;
    }
    entry->reading = reading;
    entry->writing = writing;
    Apply(*entry, id);
}

void SocketPoller::Remove(Id id) {
    Entry* entry = Find(id);
    if (entry == nullptr) {
        return;
    }
    entry->reading = false;
    entry->writing = false;
    Apply(*entry, id);
    Free(*entry, id);
}

void SocketPoller::RemoveClosing(Id id) {
    Entry* entry = Find(id);
    if (entry != nullptr) {
        Free(*entry, id);
    }
}

void SocketPoller::Free(Entry& entry, Id id) {
    entry = Entry{nullptr, -1, entry.generation + 1};
    free_.push_back(IndexOf(id));
}

SocketPoller::Entry* SocketPoller::Find(Id id) {
    const std::uint32_t index = IndexOf(id);
    if (index >= entries_.size()) {
        return nullptr;
    }
    Entry& entry = entries_[index];
    return entry.watcher != nullptr && entry.generation == GenerationOf(id) ? &entry : nullptr;
}

void SocketPoller::Apply(Entry& entry, Id id) {
    // A descriptor with both sides off leaves the set: epoll would still report its hang-up or failure, again
    // and again, to nobody.
    if (!entry.reading && !entry.writing) {
        if (entry.inEpoll) {
            ::epoll_ctl(epoll_, EPOLL_CTL_DEL, entry.fd, nullptr);
            entry.inEpoll = false;
        }
        return;
    }
    epoll_event event{};
    event.events = (entry.reading ? EPOLLIN : 0u) | (entry.writing ? EPOLLOUT : 0u);
    event.data.u64 = id;
    ::epoll_ctl(epoll_, entry.inEpoll ? EPOLL_CTL_MOD : EPOLL_CTL_ADD, entry.fd, &event);
    entry.inEpoll = true;
}

void SocketPoller::Dispatch() {
    // A callback may drop the last watcher, and with it this poller.
    const std::shared_ptr<SocketPoller> keep = shared_from_this();
    epoll_event ready[BatchSize];
    const int count = RetryInterrupted([&] { return ::epoll_wait(epoll_, ready, BatchSize, 0); });
    if (count > 0) {
        lastEvent_ = std::chrono::steady_clock::now();
        if (!awake_->isActive()) {
            awake_->start();
        }
    }
    for (int i = 0; i < count; ++i) {
        const Id id = ready[i].data.u64;
        const std::uint32_t events = ready[i].events;
        // Each side is looked up afresh: an earlier callback may have switched it off or stopped the watcher.
        if ((events & ReadEvents) != 0) {
            const Entry* entry = Find(id);
            if (entry != nullptr && entry->reading) {
                entry->watcher->readable_();
            }
        }
        if ((events & WriteEvents) != 0) {
            const Entry* entry = Find(id);
            if (entry != nullptr && entry->writing) {
                entry->watcher->writable_();
            }
        }
    }
}

bool SocketPoller::KeepingAwake() const {
    return awake_->isActive();
}

void SocketPoller::StayAwake() {
    if (std::chrono::steady_clock::now() - lastEvent_ > KeepAwake) {
        awake_->stop();
        return;
    }
    // Looks without waiting for Qt's poll to notice, which saves a turn.
    Dispatch();
}

} // namespace kestrelite
