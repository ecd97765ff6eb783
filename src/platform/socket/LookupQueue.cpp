/*
 * Bounds pending lookups. Each lookup moves from waiting_ to running_ when it is taken, and Drop
 * removes it from whichever set holds it. Finish tells whether the answer is still wanted.
 */
#include "platform/socket/LookupQueue.h"

#include <algorithm>

namespace kestrelite {

bool LookupQueue::Add(Id id, std::string name) {
    // Running lookups count toward the bound too, so a full queue refuses new lookups even when
    // none is waiting.
    if (UnderWay() >= maxUnderWay_) {
        return false;
    }
    waiting_.push_back({id, std::move(name)});
    return true;
}

void LookupQueue::Drop(Id id) {
    // Erasing a running id is enough; the later Finish then finds nothing and returns false.
    if (running_.erase(id) != 0) {
        return;
    }
    // The queue is no longer than the bound, so a scan costs little.
    const auto found =
        std::find_if(waiting_.begin(), waiting_.end(), [id](const Lookup& entry) { return entry.id == id; });
    if (found != waiting_.end()) {
        waiting_.erase(found);
    }
}

std::optional<LookupQueue::Lookup> LookupQueue::Take() {
    if (waiting_.empty()) {
        return std::nullopt;
    }
    Lookup next = std::move(waiting_.front());
    waiting_.pop_front();
    running_.insert(next.id);
    return next;
}

bool LookupQueue::Finish(Id id) {
    return running_.erase(id) != 0;
}

} // namespace kestrelite
