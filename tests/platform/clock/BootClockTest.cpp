#include "platform/clock/BootClock.h"

#include <ctime>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

std::uint64_t MonotonicMilliseconds() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<std::uint64_t>(now.tv_sec) * 1000u + static_cast<std::uint64_t>(now.tv_nsec) / 1'000'000u;
}

TEST(BootClock, CountsFromBootIncludingSuspendAndNeverGoesBack) {
    // The monotonic clock also starts at boot but stops while the system sleeps: the boot clock is never behind.
    const std::uint64_t monotonic = MonotonicMilliseconds();
    const std::uint64_t first = MillisecondsSinceBoot();
    const std::uint64_t second = MillisecondsSinceBoot();
    EXPECT_GT(first, 0u);
    EXPECT_GE(first, monotonic);
    EXPECT_GE(second, first);
}

} // namespace
} // namespace kestrelite
