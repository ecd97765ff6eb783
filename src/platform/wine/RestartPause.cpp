/*
 * Doubling restart pauses, capped, reset after a steady run.
 */
#include "platform/wine/RestartPause.h"

#include <algorithm>

namespace kestrelite {

RestartPause::RestartPause(int first, int longest, int steadyRun)
    : first_(first), longest_(std::max(first, longest)), steadyRun_(steadyRun), next_(first) {}

int RestartPause::Next(long long ranFor) {
    if (ranFor >= steadyRun_) {
        next_ = first_;
    }
    const int pause = next_;
    // Past half the longest it jumps to the longest, so it never overflows: 1000 and 60000 give
    // 1000, 2000, …, 32000, 60000.
    next_ = next_ > longest_ / 2 ? longest_ : next_ * 2;
    return pause;
}

} // namespace kestrelite
