/*
 * Tests the general date format on day numbers, where day 0 is 12/30/1899 and the fraction of a
 * day is the time. GeneralDateText writes M/D/YYYY with a 12-hour time, or no time at all at
 * midnight. Two-digit years are given a century in one of two ways: the year nearest a given day,
 * or a fixed 1930 to 2029 window for stored text. ParseGeneralDate reads the written forms back,
 * and the last test checks that every text written parses to the same day number.
 */
#include "core/GeneralDate.h"

#include <limits>
#include <optional>
#include <string>
#include <utility>

#include <gtest/gtest.h>

#include "core/AutomationDate.h"
#include "support/Dates.h"

namespace kestrelite {
namespace {

using test::Date;

// The time is rounded to the nearest second. 0.4 s past 5:30 PM rounds down; 0.4 s before midnight
// rounds up to the next day, and the time is then left out.
TEST(GeneralDateText, WritesMonthDayYearAndTwelveHourTime) {
    struct Case {
        double date;
        std::string text;
    };
    const Case cases[] = {
        {Date(2004, 3, 20, 17, 30), "3/20/2004 5:30:00 PM"},
        {Date(2004, 12, 25), "12/25/2004"}, // midnight: the time is left out
        {Date(2004, 12, 25, 0, 0, 1), "12/25/2004 12:00:01 AM"},
        {Date(2004, 12, 25, 0, 30), "12/25/2004 12:30:00 AM"},
        {Date(2004, 12, 25, 12), "12/25/2004 12:00:00 PM"},
        {Date(2004, 12, 25, 11, 59, 59), "12/25/2004 11:59:59 AM"},
        {Date(2004, 12, 25, 23, 59, 59), "12/25/2004 11:59:59 PM"},
        {Date(2004, 1, 5, 1, 5, 9), "1/5/2004 1:05:09 AM"},
        {0, "12/30/1899"},
        {0.5, "12/30/1899 12:00:00 PM"},
        {Date(1800, 1, 1, 6), "1/1/1800 6:00:00 AM"}, // before the epoch
        {Date(100, 1, 1), "1/1/100"},
        {Date(9999, 12, 31, 23, 59, 59), "12/31/9999 11:59:59 PM"},
        {Date(2004, 3, 20, 17, 30) + 0.4 / 86400, "3/20/2004 5:30:00 PM"}, // rounded to the second
        {Date(2004, 3, 21) - 0.4 / 86400, "3/21/2004"},                    // rounded up to midnight
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(GeneralDateText(c.date), c.text);
    }
}

// Text is written only for years 100 to 9999. The last case is the first day of year 10000.
TEST(GeneralDateText, IsEmptyForDatesItCannotWrite) {
    const double cases[] = {std::numeric_limits<double>::quiet_NaN(),
                            std::numeric_limits<double>::infinity(),
                            -std::numeric_limits<double>::infinity(),
                            1e9,
                            -1e9,
                            Date(10000 - 1, 12, 31) + 1};
    for (const double date : cases) {
        SCOPED_TRACE(date);
        EXPECT_EQ(GeneralDateText(date), "");
    }
}

// The day the tables below are read on: two-digit years fall near it.
const double Today = Date(2026, 12, 16, 23, 27);

// Of the dates that carry these two digits, month and day, the one nearest today wins. Centuries
// in which the date does not exist, or whose year falls outside 100 to 9999, are skipped. If no
// century works, or the two digits are outside 0 to 99, the result is empty.
TEST(NearestYearOfTwoDigits, PutsTheDayNearestToToday) {
    struct Case {
        int twoDigitYear;
        int month;
        int day;
        double today;
        std::optional<int> year;
    };
    const Case cases[] = {
        {30, 1, 1, Today, 2030},
        {80, 1, 1, Today, 1980},
        {26, 12, 16, Today, 2026},
        {0, 1, 1, Today, 2000},
        {99, 12, 31, Today, 1999},
        {76, 12, 1, Today, 2076},               // 50 years and 15 days back, 49 years and 350 days ahead
        {77, 1, 1, Today, 1977},                // 49 years and 349 days back, 50 years and 16 days ahead
        {76, 12, 31, Date(2026, 12, 31), 1976}, // 18262 days back, 18263 ahead
        {10, 6, 1, Date(1960, 1, 1), 1910},
        {10, 6, 1, Date(1961, 1, 1), 2010},
        {0, 2, 29, Today, 2000}, // 2100 has no 29 February
        {0, 2, 29, Date(2070, 1, 1), 2000},
        {99, 2, 30, Today, std::nullopt},
        {100, 1, 1, Today, std::nullopt},
        {-1, 1, 1, Today, std::nullopt},
        {50, 1, 1, Date(150, 1, 1), 150},   // no year before 100 is a date
        {10, 1, 1, Date(9990, 1, 1), 9910}, // nor one after 9999
    };
    // From 1/1/1960, 6/1/1910 is about 49.6 years back and 6/1/2010 about 50.4 ahead, so 1910
    // wins; a year later the balance tips to 2010.
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.month) + "/" + std::to_string(c.day) + "/" + std::to_string(c.twoDigitYear));
        EXPECT_EQ(NearestYearOfTwoDigits(c.twoDigitYear, c.month, c.day, c.today), c.year);
    }
}

// 0 to 29 become 20xx and 30 to 99 become 19xx, whatever the day.
TEST(StoredYearOfTwoDigits, FallsBetween1930And2029) {
    const std::pair<int, std::optional<int>> cases[] = {
        {0, 2000}, {29, 2029}, {30, 1930}, {70, 1970}, {99, 1999}, {100, std::nullopt}, {-1, std::nullopt},
    };
    for (const auto& [twoDigits, year] : cases) {
        SCOPED_TRACE(twoDigits);
        EXPECT_EQ(StoredYearOfTwoDigits(twoDigits), year);
    }
}

// The fixed window reads "30" as 1930, which is not a leap year, so 2/29/30 is refused even though
// 2030 would also lack the day. A time without AM or PM is refused here too.
TEST(ParseStoredGeneralDate, ReadsTwoDigitYearsTheSameWhateverTheDay) {
    EXPECT_EQ(ParseStoredGeneralDate("1/1/70"), std::optional<double>(Date(1970, 1, 1)));
    EXPECT_EQ(ParseStoredGeneralDate("3/20/04 5:30 PM"), std::optional<double>(Date(2004, 3, 20, 17, 30)));
    EXPECT_EQ(ParseStoredGeneralDate("12/25/2080"), std::optional<double>(Date(2080, 12, 25)));
    EXPECT_EQ(ParseStoredGeneralDate("2/29/30"), std::nullopt) << "1930 has no 29 February";
    EXPECT_EQ(ParseStoredGeneralDate("12/25/2004 17:30"), std::nullopt);
}

// These cases are read against Today, so "1/1/30" is 2030 here where the stored reading gives
// 1930. 12 AM is midnight and 12 PM noon. AM and PM match in any case, seconds may be left out,
// and runs of spaces are allowed around and between the parts.
TEST(ParseGeneralDate, ReadsTheWrittenAndTypedForms) {
    struct Case {
        std::string text;
        double date;
    };
    const Case cases[] = {
        {"3/20/04 5:30 PM", Date(2004, 3, 20, 17, 30)},
        {"3/20/2004 5:30:00 PM", Date(2004, 3, 20, 17, 30)},
        {"12/25/2004", Date(2004, 12, 25)},
        {"3/20/2004 12:00 AM", Date(2004, 3, 20)},
        {"3/20/2004 12:00:00 PM", Date(2004, 3, 20, 12)},
        {"3/20/2004 12:30:15 am", Date(2004, 3, 20, 0, 30, 15)},
        {"3/20/2004 11:59:59 pM", Date(2004, 3, 20, 23, 59, 59)},
        {"3/20/2004 1:00 Am", Date(2004, 3, 20, 1)},
        {"3/20/2004 5:5:7 PM", Date(2004, 3, 20, 17, 5, 7)},
        {"03/05/2004 05:30 PM", Date(2004, 3, 5, 17, 30)},
        {"2/29/2004", Date(2004, 2, 29)},
        {"2/29/2000", Date(2000, 2, 29)},
        {"1/1/00", Date(2000, 1, 1)},
        {"1/1/5", Date(2005, 1, 1)},
        {"1/1/29", Date(2029, 1, 1)},
        {"1/1/30", Date(2030, 1, 1)},
        {"1/1/80 6:00 AM", Date(1980, 1, 1, 6)},
        {"1/1/99", Date(1999, 1, 1)},
        {"1/1/150", Date(150, 1, 1)},
        {"1/1/1800 6:00:00 AM", Date(1800, 1, 1, 6)},
        {"12/31/9999 11:59:59 PM", Date(9999, 12, 31, 23, 59, 59)},
        {"12/30/1899", 0},
        {"  3/20/2004   5:30   PM  ", Date(2004, 3, 20, 17, 30)},
        {"12/25/2004 ", Date(2004, 12, 25)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(ParseGeneralDate(c.text, Today), std::optional<double>(c.date));
    }
}

// Hours must be 1 to 12 with AM or PM after a space. Minutes and seconds stay below 60. Years
// written with three or more digits must be 100 to 9999 with no leading zero. Only spaces count as
// spaces, so tabs and CR are refused.
TEST(ParseGeneralDate, RefusesImpossibleDatesAndOtherForms) {
    const std::string cases[] = {
        "",
        "   ",
        "2/30/2004",
        "2/29/2001",
        "2/29/1900",
        "4/31/2004",
        "13/1/2004",
        "0/1/2004",
        "1/0/2004",
        "1/32/2004",
        "1/1/099",
        "1/1/0099",
        "1/1/12345",
        "1/1/10000",
        "123/1/2004",
        "1/123/2004",
        "3/20/2004 13:00 PM",
        "3/20/2004 0:30 AM",
        "3/20/2004 17:30",
        "3/20/2004 5:30",
        "3/20/2004 5:60 PM",
        "3/20/2004 5:30:60 PM",
        "3/20/2004 5:30PM",
        "3/20/2004 5 PM",
        "3/20/2004 5: PM",
        "3/20/2004 5:30: PM",
        "3/20/2004 5:30:00:00 PM",
        "3/20/2004 5:300 PM",
        "3/20/2004 5:30 PM extra",
        "3/20/2004 5:30 XM",
        "3/20/2004 5:30 P",
        "3/20/2004 5:30 PMM",
        "3/20/2004 5:30 P.M.",

        "3/20/2004 x",
        "3-20-2004",
        "3.20.2004",
        "2004/3/20",
        "3/20",
        "3/20/",
        "/3/20/2004",
        "5:30 PM",
        "+3/20/2004",
        "-3/20/2004",
        "3/20/2004 -5:30 PM",
        "3/20/2004 5.5:30 PM",
        "3/20/2004\t5:30 PM",
        "3/20/2004 5:30 PM\r",
        "3/20/2004 5:30 PM\r\n",
        "March 20, 2004",
    };
    for (const std::string& text : cases) {
        SCOPED_TRACE(::testing::PrintToString(text));
        EXPECT_EQ(ParseGeneralDate(text), std::nullopt);
    }
}

// The 1799-second step is just under half an hour, so the minutes and seconds vary. second / 86400
// is 0 or 1, so the first loop covers 28 and 29 February 2004.
TEST(ParseGeneralDate, ReadsBackEveryTextItWrites) {
    // Times spread over two days around a leap day, then a spread of years with odd times of day.
    for (int second = 0; second < 2 * 86400; second += 1799) {
        const int rest = second % 86400;
        const double date = Date(2004, 2, 28 + second / 86400, rest / 3600, rest % 3600 / 60, rest % 60);
        SCOPED_TRACE(GeneralDateText(date));
        EXPECT_EQ(ParseGeneralDate(GeneralDateText(date)), std::optional<double>(date));
    }
    for (int year = 100; year <= 9999; year += 97) {
        // The month is 1 to 12 and the day 1 to 28, so every date built here exists.
        const double date = Date(year, 1 + year % 12, 1 + year % 28, year % 24, year % 60, (year * 7) % 60);
        SCOPED_TRACE(GeneralDateText(date));
        EXPECT_EQ(ParseGeneralDate(GeneralDateText(date)), std::optional<double>(date));
    }
}

} // namespace
} // namespace kestrelite
