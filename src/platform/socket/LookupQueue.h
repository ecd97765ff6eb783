#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <unordered_set>

namespace kestrelite {

/// The host name lookups handed to a resolver's threads: those waiting for a thread, oldest first, and those a
/// thread is running. A lookup that is no longer wanted stops counting at once: a waiting one is never run, and a
/// running one (a system lookup cannot be stopped) has its answer thrown away when it comes. Not thread-safe: its
/// owner guards it.
class LookupQueue {
public:
    using Id = std::uint64_t;
    struct Lookup {
        Id id;
        std::string name;
    };

    /// At most maxUnderWay lookups are wanted at a time, waiting and running together.
    explicit LookupQueue(std::size_t maxUnderWay) : maxUnderWay_(maxUnderWay) {}

    /// Queues the lookup of name under id (one not used before); false, and nothing queued, when maxUnderWay
    /// lookups are under way already.
    bool Add(Id id, std::string name);
    /// The lookup id is no longer wanted (unknown ids are ignored).
    void Drop(Id id);
    /// The oldest waiting lookup, which now runs; nullopt when none waits.
    std::optional<Lookup> Take();
    /// The lookup id has run: true when its answer is still wanted, false when it was dropped meanwhile.
    bool Finish(Id id);

    std::size_t Waiting() const { return waiting_.size(); }
    /// The lookups still wanted, waiting and running.
    std::size_t UnderWay() const { return waiting_.size() + running_.size(); }

private:
    std::size_t maxUnderWay_;
    std::deque<Lookup> waiting_;
    std::unordered_set<Id> running_;
};

} // namespace kestrelite
