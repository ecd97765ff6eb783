/*
 * Reads CLOCK_BOOTTIME and converts it to milliseconds. For example, 5 s and 250000000 ns give
 * 5250.
 */
#include "platform/clock/BootClock.h"

#include <ctime>

namespace kestrelite {

std::uint64_t MillisecondsSinceBoot() {
    timespec now{};
    if (::clock_gettime(CLOCK_BOOTTIME, &now) != 0) {
        return 0;
    }
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u;
}

} // namespace kestrelite
