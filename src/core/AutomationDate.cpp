/*
 * Converts between civil dates and automation dates by way of a day count from 1970-01-01: days
 * are shifted by EpochOffset and the time of day is added as a fraction. Conversions reject
 * anything outside years 100 to 9999, so callers get nullopt rather than a wrapped or meaningless
 * value.
 */
#include "core/AutomationDate.h"

#include <cmath>
#include <ctime>

namespace kestrelite {
namespace {

// Days from 1970-01-01 to a proleptic Gregorian date (H. Hinnant's days_from_civil).
constexpr std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
    // Counts years from March, so that February, with its leap day, is the last month of the year.
    y -= m <= 2;
    const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
    const auto yoe = static_cast<unsigned>(y - era * 400);
    const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
    const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
    // 719468 is the day count from 0000-03-01 to 1970-01-01, which makes 1970-01-01 come out as 0.
    return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

CivilDateTime CivilFromDays(std::int64_t z) {
    z += 719468;
    const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
    const auto doe = static_cast<unsigned>(z - era * 146097);
    const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const unsigned mp = (5 * doy + 2) / 153;
    CivilDateTime c;
    c.day = static_cast<int>(doy - (153 * mp + 2) / 5 + 1);
    c.month = static_cast<int>(mp < 10 ? mp + 3 : mp - 9);
    c.year = static_cast<int>(static_cast<std::int64_t>(yoe) + era * 400 + (c.month <= 2));
    return c;
}

// constexpr, so that dates computed while other files initialise their statics already see it.
constexpr std::int64_t EpochOffset = DaysFromCivil(1899, 12, 30); // 1899-12-30 relative to 1970-01-01

int DaysInMonth(int year, int month) {
    static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    // Gregorian rule: 1900 is not a leap year, 2000 is.
    const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
    return month == 2 && leap ? 29 : days[month - 1];
}

} // namespace

std::optional<double> ToAutomationDate(const CivilDateTime& c) {
    if (c.year < 100 || c.year > 9999 || c.month < 1 || c.month > 12 || c.day < 1 ||
        c.day > DaysInMonth(c.year, c.month) || c.hour < 0 || c.hour > 23 || c.minute < 0 || c.minute > 59 ||
        c.second < 0 || c.second > 59) {
        return std::nullopt;
    }
    const std::int64_t days = DaysFromCivil(c.year, c.month, c.day) - EpochOffset;
    const double fraction = (c.hour * 3600 + c.minute * 60 + c.second) / 86400.0;
    // Before the epoch the day part is negative while the time still counts forward.
    return days >= 0 ? days + fraction : days - fraction;
}

std::optional<std::int64_t> DayNumber(double date) {
    // 3e6 days lies beyond year 9999 (about 2.96 million days), so the truncation that follows
    // stays within int64_t and the year check does the fine rejection.
    if (!std::isfinite(date) || std::fabs(date) > 3e6) {
        return std::nullopt;
    }
    return static_cast<std::int64_t>(std::trunc(date));
}

std::optional<CivilDateTime> FromAutomationDate(double date) {
    const auto dayPart = DayNumber(date);
    if (!dayPart) {
        return std::nullopt;
    }
    // The time comes from the absolute fraction: -1.5 has day part -1 and 43200 seconds, so it
    // reads 1899-12-29 12:00.
    auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(date - static_cast<double>(*dayPart)) * 86400.0));
    std::int64_t day = *dayPart;
    if (seconds >= 86400) { // rounding carried into the next day
        seconds -= 86400;
        // The carry moves away from zero: -1.9999999 rounds to 86400 seconds, so day becomes -2 at
        // midnight.
        day += date >= 0 ? 1 : -1;
    }
    CivilDateTime c = CivilFromDays(day + EpochOffset);
    if (c.year < 100 || c.year > 9999) {
        return std::nullopt;
    }
    c.hour = static_cast<int>(seconds / 3600);
    c.minute = static_cast<int>(seconds % 3600 / 60);
    c.second = static_cast<int>(seconds % 60);
    return c;
}

double NowAutomationDate() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // A leap second of 60 is held at 59 so that the range check accepts it.
    return *ToAutomationDate({local.tm_year + 1900, local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min,
                              local.tm_sec < 60 ? local.tm_sec : 59});
}

} // namespace kestrelite
