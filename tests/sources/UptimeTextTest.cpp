#include "sources/UptimeText.h"

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(UptimeText, DaysHoursAndMinutes) {
    const struct {
        std::uint64_t milliseconds;
        const char* text;
    } cases[] = {
        {0, ""},
        {59'999, ""},
        {60'000, "1 Minute "},
        {119'999, "1 Minute "},
        {120'000, "2 Minutes "},
        {3'600'000, "1 Hour "},
        {3'660'000, "1 Hour 1 Minute "},
        {86'400'000, "1 Day "},
        {90'000'000, "1 Day 1 Hour "},
        {172'920'000, "2 Days 2 Minutes "},
        {180'120'000, "2 Days 2 Hours 2 Minutes "},
        {2'147'483'648, "24 Days 20 Hours 31 Minutes "}, // above 2^31
        {4'294'967'295, "49 Days 17 Hours 2 Minutes "},  // the last 32-bit tick
        {4'294'967'296, "49 Days 17 Hours 2 Minutes "},  // where a 32-bit tick count would start again at 0
        {4'320'000'000, "50 Days "},
        {31'536'000'000'000, "365000 Days "},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        EXPECT_EQ(UptimeText(c.milliseconds), c.text);
    }
}

TEST(UptimeText, OfThisSystemEndsWithABlankOrIsEmpty) {
    const std::string text = UptimeText();
    if (!text.empty()) {
        EXPECT_EQ(text.back(), ' ');
        // A whole number of hours or days has no minutes part, so any of the three units may be the last.
        EXPECT_TRUE(text.find("Minute") != std::string::npos || text.find("Hour") != std::string::npos ||
                    text.find("Day") != std::string::npos)
            << text;
    }
}

} // namespace
} // namespace kestrelite
