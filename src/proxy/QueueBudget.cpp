#include "proxy/QueueBudget.h"

#include <algorithm>

namespace kestrelite {

QueueBudget::QueueBudget(Limits limits) : limits_(limits) {}

bool QueueBudget::Filled(Key key, std::int64_t bytes) {
    if (key >= queues_.size()) {
        queues_.resize(key + 1);
    }
    Queue& queue = queues_[key];
    Count(queue, bytes);
    if (queue.pause != Pause::None) {
        return false;
    }
    if (bytes > limits_.connectionHigh) {
        queue.pause = Pause::OwnQueue;
        queue.drains = false;
        return true;
    }
    if (bytes > 0 && Spent() && !WithinShare(queue)) {
        queue.pause = Pause::Budget;
        queue.drains = false;
        queue.ticket = ++nextTicket_;
        waiting_.emplace(queue.ticket, key);
        return true;
    }
    return false;
}

void QueueBudget::Passed(Key key) {
    if (key >= queues_.size()) {
        queues_.resize(key + 1);
    }
    queues_[key].drains = true;
}

std::vector<QueueBudget::Key> QueueBudget::Drained(Key key, std::int64_t bytes) {
    std::vector<Key> resumed;
    Queue* queue = Find(key);
    if (queue == nullptr) {
        return resumed;
    }
    Count(*queue, bytes);
    if (bytes == 0) {
        queue->drains = true;
    }
    // A reader paused by the budget whose queue emptied has a peer that reads: it goes on, whatever the others hold.
    if ((queue->pause == Pause::OwnQueue && bytes <= limits_.connectionLow) ||
        (queue->pause == Pause::Budget && bytes == 0)) {
        Resume(key, *queue, resumed);
    }
    ResumeWhileRoom(resumed);
    return resumed;
}

std::vector<QueueBudget::Key> QueueBudget::Forget(Key key) {
    std::vector<Key> resumed;
    Queue* queue = Find(key);
    if (queue == nullptr) {
        return resumed;
    }
    Count(*queue, 0);
    if (queue->pause == Pause::Budget) {
        waiting_.erase(queue->ticket);
    }
    *queue = Queue{};
    ResumeWhileRoom(resumed);
    return resumed;
}

void QueueBudget::Clear() {
    queues_.clear();
    waiting_.clear();
    total_ = 0;
    holders_ = 0;
}

std::int64_t QueueBudget::ReadSize(Key key) const {
    if (!Spent()) {
        return -1;
    }
    const Queue* queue = Find(key);
    if (queue == nullptr || !queue->drains || Overdrawn()) {
        return limits_.smallRead;
    }
    return std::max(limits_.smallRead, Share(*queue) - queue->bytes);
}

std::int64_t QueueBudget::DrainMark(Key key) const {
    const Queue* queue = Find(key);
    if (queue == nullptr || queue->bytes == 0) {
        return -1;
    }
    const std::int64_t half = queue->bytes / 2;
    return queue->pause == Pause::OwnQueue ? std::max(half, limits_.connectionLow) : half;
}

bool QueueBudget::Paused(Key key) const {
    const Queue* queue = Find(key);
    return queue != nullptr && queue->pause != Pause::None;
}

std::int64_t QueueBudget::Queued(Key key) const {
    const Queue* queue = Find(key);
    return queue == nullptr ? 0 : queue->bytes;
}

QueueBudget::Queue* QueueBudget::Find(Key key) {
    return key < queues_.size() ? &queues_[key] : nullptr;
}

const QueueBudget::Queue* QueueBudget::Find(Key key) const {
    return key < queues_.size() ? &queues_[key] : nullptr;
}

void QueueBudget::Count(Queue& queue, std::int64_t bytes) {
    if (queue.bytes == 0 && bytes > 0) {
        ++holders_;
    } else if (queue.bytes > 0 && bytes == 0) {
        --holders_;
    }
    total_ += bytes - queue.bytes;
    queue.bytes = bytes;
}

std::int64_t QueueBudget::Share(const Queue& queue) const {
    // An empty queue that asks counts itself in: it is about to hold bytes.
    return limits_.total / (holders_ + (queue.bytes == 0 ? 1 : 0));
}

bool QueueBudget::WithinShare(const Queue& queue) const {
    return queue.drains && !Overdrawn() && queue.bytes <= Share(queue);
}

bool QueueBudget::Overdrawn() const {
    // Shares are given out of a reserve over the total: a sixteenth of it, and one queue's high mark for the read
    // that spent it. Past it every queue that holds bytes pauses, so connections that stall one after the other
    // cannot each take a share of a total that others already fill.
    return total_ > limits_.total + limits_.total / 16 + limits_.connectionHigh;
}

void QueueBudget::Resume(Key key, Queue& queue, std::vector<Key>& resumed) {
    if (queue.pause == Pause::Budget) {
        waiting_.erase(queue.ticket);
    }
    queue.pause = Pause::None;
    resumed.push_back(key);
}

void QueueBudget::ResumeWhileRoom(std::vector<Key>& resumed) {
    // Each reader let go may fill its queue up to its own high mark before it pauses again: only as many go as
    // the room left holds.
    std::int64_t room = limits_.total - total_;
    while (!waiting_.empty() && room >= limits_.connectionHigh) {
        const Key key = waiting_.begin()->second;
        Resume(key, queues_[key], resumed);
        room -= limits_.connectionHigh;
    }
}

} // namespace kestrelite
