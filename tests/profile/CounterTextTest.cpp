/*
 * Tests CounterText, which gives the time from "now" to a counter's target as text, with both
 * times as day counts from ToAutomationDate. Tests also cover ReplaceCounters, which replaces %cN
 * tokens with the text of counter N. A counter whose first field is 1 shows signed calendar days.
 * Any other value shows days, hours and minutes without a sign, limited to a seconds difference
 * that fits in 32 bits. Invalid or out-of-range input gives "0 days" or "0 minutes" instead of
 * failing.
 */
#include "profile/CounterText.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/AutomationDate.h"

namespace kestrelite {
namespace {

// Dereferences the optional result without a check, so only valid calendar dates may be passed.
double At(int year, int month, int day, int hour = 0, int minute = 0, int second = 0) {
    return *ToAutomationDate({year, month, day, hour, minute, second});
}

// "Now" for every case. A function, not a constant: the date conversions must not run before main.
double Now() {
    return At(2024, 3, 10, 12);
}

TEST(CounterText, DaysOnlyCountsCalendarDays) {
    struct Case {
        std::string name;
        double target;
        double now;
        std::string expected;
    };
    // Days are counted between calendar dates, not as elapsed time. Two seconds across midnight
    // count as 1 day, and 2.75 days back count as -3.
    const std::vector<Case> cases = {
        {"tomorrow", At(2024, 3, 11, 8), Now(), "1 day"},
        {"tomorrow just after midnight", At(2024, 3, 11, 0, 0, 1), At(2024, 3, 10, 23, 59, 59), "1 day"},
        {"today, earlier", At(2024, 3, 10, 1), Now(), "0 days"},
        {"today, later", At(2024, 3, 10, 23, 59), Now(), "0 days"},
        {"three days ago", At(2024, 3, 7, 18), Now(), "-3 days"},
        {"a month on", At(2024, 4, 10), Now(), "31 days"},
        {"across a leap day", At(2024, 3, 1), At(2024, 2, 28), "2 days"},
        {"before 1900", At(1899, 12, 29, 6), At(1899, 12, 31, 18), "-2 days"},
        {"invalid target", std::nan(""), Now(), "0 days"},
        // Days are not held to the 68 years of 32-bit seconds that bound the full mode.
        {"a hundred years ahead", At(2124, 3, 10), Now(), "36524 days"},
        {"a hundred years ago", At(1924, 3, 10, 18), Now(), "-36525 days"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first field, 1, selects the days-only mode.
        EXPECT_EQ(CounterText({1, c.target}, c.now), c.expected);
    }
}

// Full mode truncates seconds, leaves out zero units, and shows no sign. When the minutes are left
// out, a trailing blank remains, as in "2 hours ".
TEST(CounterText, FullModeShowsDaysHoursAndMinutes) {
    constexpr double second = 1.0 / 86400.0;
    struct Case {
        std::string name;
        double target;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"one of each", Now() + 1 + 3660 * second, "1 day 1 hour 1 minute"},
        {"ninety seconds", Now() + 90 * second, "1 minute"},
        {"thirty seconds", Now() + 30 * second, "0 minutes"},
        {"now", Now(), "0 minutes"},
        {"two hours exactly", At(2024, 3, 10, 14), "2 hours "},
        {"two days three hours", At(2024, 3, 12, 15), "2 days 3 hours "},
        {"five minutes ago", At(2024, 3, 10, 11, 55), "5 minutes"},
        {"five minutes ahead", At(2024, 3, 10, 12, 5), "5 minutes"},
        {"days and minutes", At(2024, 3, 13, 12, 42), "3 days 42 minutes"},
        {"seconds dropped", At(2024, 3, 10, 13, 2, 59), "1 hour 2 minutes"},
        {"before 1900", At(1899, 12, 29, 6), "0 minutes"}, // beyond 68 years: out of the 32-bit seconds range
        {"invalid target", std::numeric_limits<double>::infinity(), "0 minutes"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The first field, 0, selects the full mode. "Now" is the same for every case.
        EXPECT_EQ(CounterText({0, c.target}, Now()), c.expected);
    }
}

TEST(CounterText, OnlyDaysOnlyOneMeansDaysOnly) {
    EXPECT_EQ(CounterText({2, At(2024, 3, 11, 12)}, Now()), "1 day ");
    // Any value other than 1, including 2 and -1, selects the full mode, so one day ahead shows "1
    // day " with a trailing blank.
    EXPECT_EQ(CounterText({-1, At(2024, 3, 11, 12)}, Now()), "1 day ");
}

TEST(CounterText, RangeEdgesOfTheSecondsDifference) {
    // 24854 days and 4 hours are 2147400000 seconds, within 32 bits; a day more is beyond them.
    EXPECT_EQ(CounterText({0, At(1956, 2, 22, 8)}, Now()), "24854 days 4 hours ");
    EXPECT_EQ(CounterText({0, At(2092, 3, 27, 16)}, Now()), "24854 days 4 hours ");
    EXPECT_EQ(CounterText({0, At(1956, 2, 21, 8)}, Now()), "0 minutes");
    // A default-constructed entry uses the full mode and yields "0 minutes" against this "now".
    EXPECT_EQ(CounterText({}, Now()), "0 minutes"); // the blank entry 0
    EXPECT_EQ(CounterText({0, Now()}, std::nan("")), "0 minutes");
}

class ReplaceCountersTest : public ::testing::Test {
protected:
    // Entry 0 keeps its default. Entries 1 to 11 are days-only counters n days after "now", so
    // each one shows its own index.
    ReplaceCountersTest() {
        counters.resize(12);
        for (std::size_t n = 1; n < counters.size(); ++n) {
            counters[n] = {1, Now() + static_cast<double>(n)}; // counter n is n days away
        }
    }

    std::string Replace(const std::string& text, std::size_t count) {
        // Only the first "count" entries are passed, so a token can name a counter that does not
        // exist.
        Counters some(counters.begin(), counters.begin() + static_cast<std::ptrdiff_t>(count));
        return ReplaceCounters(text, some, [this] {
            ++clockReads;
            return Now();
        });
    }

    Counters counters;
    int clockReads = 0;
};

TEST_F(ReplaceCountersTest, EachTokenShowsItsWholeNumber) {
    struct Case {
        std::string text;
        std::size_t count; // entries 0 to count - 1
        std::string expected;
    };
    // Cases: all digits after %c are read as one number, so %c10 with four entries stays as it is.
    // A leading zero or an oversized number leaves the token unchanged, and "%%c1c1" replaces only
    // the %c1 in the middle.
    const std::vector<Case> cases = {
        {"%c1", 4, "1 day"},
        {"a %c2 b %c2", 4, "a 2 days b 2 days"},
        {"%c10 and %c1", 12, "10 days and 1 day"},
        {"%c11.", 12, "11 days."},
        {"%c10", 4, "%c10"}, // no counter 10: not counter 1 followed by 0
        {"%c7", 4, "%c7"},
        {"%c0", 4, "0 minutes"},
        {"%c01", 4, "%c01"},
        {"%c00", 4, "%c00"},
        {"%c", 4, "%c"},
        {"%cx %c", 4, "%cx %c"},
        {"%C1", 4, "%C1"},
        {"%c99999999999999999999", 4, "%c99999999999999999999"},
        {"%c3%c2", 4, "3 days2 days"},
        {"%%c1c1", 4, "%1 dayc1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Replace(c.text, c.count), c.expected);
    }
}

TEST_F(ReplaceCountersTest, ReadsTheClockOnceAndOnlyWhenNeeded) {
    // Three tokens share one clock read.
    Replace("%c1 %c2 %c3", 4);
    EXPECT_EQ(clockReads, 1);
    Replace("%c9 %C1 no counters", 4);
    // Neither %c9 (no such counter with four entries) nor %C1 matches, so the clock is not read.
    EXPECT_EQ(clockReads, 1);
}

} // namespace
} // namespace kestrelite
