#include "platform/clock/BootClock.h"

#include <fstream>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(BootClock, AgreesWithTheKernelsUptimeAndNeverGoesBack) {
    double uptimeSeconds = 0;
    std::ifstream("/proc/uptime") >> uptimeSeconds;
    const std::uint64_t first = MillisecondsSinceBoot();
    const std::uint64_t second = MillisecondsSinceBoot();
    EXPECT_GT(first, 0u);
    EXPECT_GE(second, first);
    if (uptimeSeconds > 0) {
        // /proc/uptime counts from the same boot, suspended time included; allow for the time between reads.
        EXPECT_NEAR(static_cast<double>(first) / 1000.0, uptimeSeconds, 5.0);
    }
}

} // namespace
} // namespace kestrelite
