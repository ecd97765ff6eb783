#pragma once

// The general date form in which counter targets are written to counter.pro and shown to the user, the same
// whatever the system's locale: month/day/year, then a blank and the 12-hour time with seconds and AM or PM,
// the time left out at midnight. Examples: "3/20/2004 5:30:00 PM", "12/25/2004".

#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

/// An automation date in the general date form, rounded to the nearest second: "3/20/2004 5:30:00 PM",
/// "12/25/2004" at midnight. Month, day, year and hour have no leading zeros; minutes and seconds have two
/// digits. Empty text when the date is not finite or lies outside the years 100 to 9999.
std::string GeneralDateText(double date);

/// The year of a date typed with a two-digit year (0 to 99) on month/day: of the years that end in those two
/// digits, the one that puts that day nearest to today (an automation date), so that "1/1/30" typed in 2026 is
/// 2030 and "1/1/80" is 1980. nullopt when the day exists in none of the years near today (2/30).
std::optional<int> NearestYearOfTwoDigits(int twoDigitYear, int month, int day, double today);

/// The year of a two-digit year (0 to 99) in a stored date: 2000 to 2029 for 0 to 29, 1930 to 1999 for 30 to
/// 99, the same whatever the date today, so that a stored "1/1/70" keeps its meaning over the years.
/// nullopt outside 0 to 99.
std::optional<int> StoredYearOfTwoDigits(int twoDigitYear);

/// Reads a date typed by the user (or written by GeneralDateText), and gives its automation date.
///
/// Accepted, with any number of blanks (spaces) before and after the whole text:
///   DATE                      midnight of that day, e.g. "12/25/2004"
///   DATE TIME MERIDIEM        e.g. "3/20/04 5:30 PM", "3/20/2004 5:30:00 pm"
/// DATE is month/day/year: a month of 1 or 2 digits, a day of 1 or 2 digits, a year of 1 to 4 digits. A year
/// of 1 or 2 digits is the one NearestYearOfTwoDigits gives for today; a year of 3 or 4 digits is taken as
/// written and must be 100 or later. The day must exist in that month (2/29 only in leap years).
/// TIME is hour:minute or hour:minute:second, each 1 or 2 digits: hour 1 to 12, minute and second 0 to 59.
/// MERIDIEM is AM or PM in any case; 12 AM is midnight, 12 PM is noon. DATE, TIME and MERIDIEM are
/// separated by one or more blanks.
/// Anything else gives nullopt: other separators or orders, a 24-hour time or one without AM/PM, hour 0 or
/// above 12, a time without a date, signs, fractions or any further text.
std::optional<double> ParseGeneralDate(std::string_view text, double today);

/// ParseGeneralDate for the local date and time now.
std::optional<double> ParseGeneralDate(std::string_view text);

/// Reads a date stored in a file (a counter.pro line) as ParseGeneralDate does, except that a year of 1 or 2
/// digits is the one StoredYearOfTwoDigits gives: a stored date never changes its meaning as time passes.
std::optional<double> ParseStoredGeneralDate(std::string_view text);

} // namespace kestrelite
