#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <vector>

class QSocketNotifier;
class QTimer;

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
    /// How long the thread's event loop keeps turning without sleeping after a turn that handed on ready descriptors.
    /// The answer to a relayed request, or the next request of a conversation, usually comes within this time, and
    /// finding the thread awake saves a wake-up per hop (the larger part of a hop's cost on a virtual machine). An
    /// idle loop sleeps again once this passes without an event, so it costs at most this much polling per burst.
    static constexpr std::chrono::microseconds KeepAwake{50};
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
    /// Ends the registration of a descriptor that is closed right after, without taking it out of the epoll set: the
    /// system does that when it closes. Events reported meanwhile (by a process that shares the descriptor for a
    /// moment) are dropped like those of any ended registration.
    void RemoveClosing(Id id);
    /// Whether the event loop is kept from sleeping (for KeepAwake after the last event).
    bool KeepingAwake() const;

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
    void Free(Entry& entry, Id id);
    void Dispatch();

    void StayAwake();

    int epoll_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    // Runs at every turn while KeepAwake lasts, which keeps the loop from sleeping.
    std::unique_ptr<QTimer> awake_;
    std::chrono::steady_clock::time_point lastEvent_{};
    std::vector<Entry> entries_;
    std::vector<std::uint32_t> free_;
};

} // namespace kestrelite
