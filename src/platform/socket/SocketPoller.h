#pragma once

#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;

namespace kestrelite {

class SocketWatcher;

/// One epoll instance per thread for the descriptors its SocketWatchers watch, tied to the thread's Qt event loop
/// by a single notifier on the epoll descriptor: a turn of the loop costs the same however many connections wait,
/// where a notifier per descriptor made every turn go over all of them. Level-triggered; each turn hands on at most
/// BatchSize ready descriptors, so timers and posted events run between batches. A callback may stop, start or
/// destroy any watcher (itself included) while a batch runs: an entry stopped meanwhile is passed over.
class SocketPoller : public std::enable_shared_from_this<SocketPoller> {
public:
    /// The most ready descriptors handed on per turn of the event loop.
    static constexpr int BatchSize = 128;
    /// Names a registration: its entry's index and the entry's generation, so a stale one is recognised.
    using Id = std::uint64_t;

    /// The poller of the calling thread, made on first use; it lives while someone holds it.
    static std::shared_ptr<SocketPoller> OfThisThread();

    ~SocketPoller();
    SocketPoller(const SocketPoller&) = delete;
    SocketPoller& operator=(const SocketPoller&) = delete;

    /// Starts watching fd for watcher, with its sides switched on or off as given.
    Id Add(int fd, SocketWatcher& watcher, bool reading, bool writing);
    /// Switches the sides of a registration on or off.
    void Change(Id id, bool reading, bool writing);
    /// Ends a registration; its events still in a running batch are dropped.
    void Remove(Id id);

private:
    struct Entry {
        SocketWatcher* watcher = nullptr; // null while the entry is free
        int fd = -1;
        std::uint32_t generation = 0;
        bool reading = false;
        bool writing = false;
        bool inEpoll = false;
    };

    SocketPoller();
    Entry* Find(Id id);
    void Apply(Entry& entry, Id id);
    void Dispatch();

    int epoll_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> free_;
};

} // namespace kestrelite
