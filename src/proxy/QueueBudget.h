#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

namespace kestrelite {

/// The bytes the proxy has read from one side of a connection and not yet handed to the system on the other, per
/// queue and over all queues. Each queue has a key (a small number: the proxy uses its socket's tag) and a reader
/// that fills it. The budget decides when that reader pauses and when it reads again:
/// - a queue above its own high mark pauses its reader until it has drained to the low mark;
/// - while all queues together are above the total, a queue that holds bytes pauses its reader; that reader reads
///   again as soon as its queue is empty (its peer is reading, so it never starves), or earlier, oldest first, as
///   the other queues drain and leave room for it.
/// It only counts: the caller reports the queue sizes, pauses and resumes its readers.
class QueueBudget {
public:
    struct Limits {
        std::int64_t total;          // all queues together
        std::int64_t connectionHigh; // one queue: its reader pauses above this...
        std::int64_t connectionLow;  // ...and reads again once the queue is at or below this
    };
    using Key = std::size_t;

    explicit QueueBudget(Limits limits);

    /// Records that key's queue holds bytes after more was queued. Returns true when its reader, reading until
    /// now, must pause.
    bool Filled(Key key, std::int64_t bytes);
    /// Records that key's queue has drained to bytes. Returns the keys whose readers read again, key first when it
    /// is among them, the others oldest pause first.
    std::vector<Key> Drained(Key key, std::int64_t bytes);
    /// Forgets key's queue (its connection ended). Returns the keys whose readers read again, oldest pause first.
    std::vector<Key> Forget(Key key);
    /// Forgets every queue.
    void Clear();

    /// The size at which key's queue should next report that it drained: the resume mark of a paused reader, or
    /// half the bytes counted, so the count follows a draining queue closely. -1 when the queue is known empty.
    std::int64_t DrainMark(Key key) const;
    /// Whether key's reader is paused by the budget.
    bool Paused(Key key) const;
    /// The bytes counted for key's queue.
    std::int64_t Queued(Key key) const;
    /// The bytes counted over all queues.
    std::int64_t Total() const { return total_; }
    /// Whether all queues together are above the total.
    bool Spent() const { return total_ > limits_.total; }

private:
    enum class Pause : std::uint8_t { None, OwnQueue, Budget };
    struct Queue {
        std::int64_t bytes = 0;
        Pause pause = Pause::None;
        std::uint64_t ticket = 0; // its place among the readers paused by the budget
    };

    Queue* Find(Key key);
    const Queue* Find(Key key) const;
    void Count(Queue& queue, std::int64_t bytes);
    void Resume(Key key, Queue& queue, std::vector<Key>& resumed);
    void ResumeWhileRoom(std::vector<Key>& resumed);

    Limits limits_;
    std::vector<Queue> queues_;            // indexed by key, grown on demand
    std::map<std::uint64_t, Key> waiting_; // readers paused by the budget, oldest first
    std::uint64_t nextTicket_ = 0;
    std::int64_t total_ = 0;
};

} // namespace kestrelite
