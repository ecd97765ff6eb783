#include "core/ReportLimit.h"

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(ReportLimitTest, OncePerKeyPerPeriod) {
    ReportLimit limit(60000);
    const struct {
        std::uint32_t key;
        std::int64_t now;
        bool due;
    } steps[] = {
        {65534, 1000, true},   // first report of the key
        {65534, 1001, false},  // the flood that follows
        {1000, 1002, true},    // another key has its own period
        {65534, 60999, false}, // a millisecond short of a period
        {65534, 61000, true},  // a period later
        {65534, 61000, false}, // and the period starts again from there
        {1000, 121002, true},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.now);
        EXPECT_EQ(limit.Due(step.key, step.now), step.due);
    }
}

} // namespace
} // namespace kestrelite
