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
/// - while all queues together are above the total, the total is shared: each queue that holds bytes, and the one
///   asking, has an equal share. A queue whose bytes went out at once, or that has emptied after holding bytes,
///   and whose reader has not paused since, has a peer that reads: it may hold up to its share (while all queues
///   together stay within a reserve over the total: a sixteenth of it and one high mark), and its reader reads as much
///   as the share has room for. Any other queue that holds bytes pauses its reader, whose reads are small meanwhile:
///   connections that stall are paused first, are never counted on to drain until they have, and do not slow those
///   whose peers read. A reader paused by the budget reads again as soon as its queue is empty (its peer is reading, so
///   it never starves), or earlier, oldest first, as the other queues drain and leave room for it.
/// It only counts: the caller reports the queue sizes, pauses and resumes its readers, and reads as ReadSize says.
class QueueBudget {
public:
    struct Limits {
        std::int64_t total;          // all queues together
        std::int64_t connectionHigh; // one queue: its reader pauses above this...
        std::int64_t connectionLow;  // ...and reads again once the queue is at or below this
        std::int64_t smallRead;      // while the total is spent, the most one read takes for a queue not known to drain
    };
    using Key = std::size_t;

    explicit QueueBudget(Limits limits);

    /// Records that key's queue holds bytes after more was queued. Returns true when its reader, reading until
    /// now, must pause.
    bool Filled(Key key, std::int64_t bytes);
    /// Records that bytes queued for key went out at once, leaving its queue empty: its peer reads. Only needed
    /// while the budget is spent.
    void Passed(Key key);
    /// Records that key's queue has drained to bytes. Returns the keys whose readers read again, key first when it
    /// is among them, the others oldest pause first.
    std::vector<Key> Drained(Key key, std::int64_t bytes);
    /// Forgets key's queue (its connection ended). Returns the keys whose readers read again, oldest pause first.
    std::vector<Key> Forget(Key key);
    /// Forgets every queue.
    void Clear();

    /// The most bytes the reader that fills key's queue should take in one read: -1 (as much as waits) while the
    /// budget is not spent; otherwise, for a queue whose peer reads (see above), the room left in its share, at
    /// least smallRead, and smallRead for any other.
    std::int64_t ReadSize(Key key) const;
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
        bool drains = false;      // passed bytes on or emptied, and not paused since: its peer reads
    };

    Queue* Find(Key key);
    const Queue* Find(Key key) const;
    void Count(Queue& queue, std::int64_t bytes);
    std::int64_t Share(const Queue& queue) const;
    bool WithinShare(const Queue& queue) const;
    bool Overdrawn() const;
    void Resume(Key key, Queue& queue, std::vector<Key>& resumed);
    void ResumeWhileRoom(std::vector<Key>& resumed);

    Limits limits_;
    std::vector<Queue> queues_;            // indexed by key, grown on demand
    std::map<std::uint64_t, Key> waiting_; // readers paused by the budget, oldest first
    std::uint64_t nextTicket_ = 0;
    std::int64_t total_ = 0;
    std::int64_t holders_ = 0; // queues that hold bytes
};

} // namespace kestrelite
