// The proxy control's room for the messenger: one process that opens connections by the thousand must not lock
// the messenger out. With every slot taken, a new connection closes the connection idle longest that is not the
// messenger's; and raw connections leave a few slots free for the messenger's, so it mostly finds one without
// closing anything. Finding the connection idle longest is a walk over the slots, done only when the table is
// (nearly) full.

#include <algorithm>
#include <limits>

#include "proxy/Ots.h"

namespace kestrelite {
namespace {

constexpr const char* ClosedForRoom = "Closed to make room for a new connection";

} // namespace

Ots::IdleSearch Ots::FindIdle(bool requestedOnly, std::int16_t except) const {
    IdleSearch found;
    std::int64_t oldest = std::numeric_limits<std::int64_t>::max();
    for (std::size_t a = 1; a < slots_.size(); ++a) {
        const auto index = static_cast<std::int16_t>(a);
        const Run& run = slots_[a].run;
        if (!run.open || index == except || (requestedOnly && run.phase == Phase::AwaitingRequest) || Framed(index)) {
            continue;
        }
        ++found.count;
        if (run.lastActive < oldest) {
            oldest = run.lastActive;
            found.longestIdle = index;
        }
    }
    return found;
}

bool Ots::MakeRoom() {
    // The destination of a new connection is not known yet, so any connection that is not the messenger's may
    // go for it, one still waiting for its request too: that one is not known to be the messenger's either, and
    // a messenger client sends its request at once, so it is never the one idle longest for long.
    const std::int16_t idle = FindIdle(false, 0).longestIdle;
    if (idle == 0) {
        return false;
    }
    RaiseAndClose(idle, ClosedForRoom);
    return true;
}

void Ots::KeepReserve(std::int16_t Index) {
    // Looked at once the request names a raw destination, as only then is it known that the connection is not
    // the messenger's. Below this many open connections, the raw ones cannot hold them all.
    const std::int32_t rawRoom = std::max(1, limits_.maxConnections - limits_.messengerReserve);
    if (openConnections_ <= rawRoom) {
        return;
    }
    const IdleSearch raw = FindIdle(true, Index);
    if (raw.count >= rawRoom) {
        RaiseAndClose(raw.longestIdle, ClosedForRoom);
    }
}

} // namespace kestrelite
