/*
 * Writes and reads the general date form over automation dates. GeneralDateText builds the text
 * from FromAutomationDate's fields. ParseGeneralDate and ParseStoredGeneralDate both go through
 * ParseDate, which reads the text with a DateCursor. The two differ only in the rule that widens a
 * one- or two-digit year: nearest to a given today, or the fixed 1930 to 2029 window. ParseDate
 * checks the layout and the hour itself and leaves the final conversion to ToAutomationDate.
 */
#include "core/GeneralDate.h"

#include <cmath>
#include <functional>

#include "core/AutomationDate.h"

namespace kestrelite {
namespace {

// A reading position in the text; every read either advances it or leaves it where it was.
class DateCursor {
public:
    explicit DateCursor(std::string_view text) : text_(text) {}

    bool AtEnd() const { return pos_ == text_.size(); }

    /// Up to maxDigits decimal digits (at least one); nullopt when none stands here.
    std::optional<int> Digits(std::size_t maxDigits, std::size_t* count = nullptr) {
        std::size_t n = 0;
        int value = 0;
        // maxDigits caps the value at 9999, so it cannot overflow int. A longer run of digits is
        // left for the next read to reject: "123/1/2004" reads month 12, then fails where '/' is
        // needed at '3'.
        while (n < maxDigits && pos_ + n < text_.size() && text_[pos_ + n] >= '0' && text_[pos_ + n] <= '9') {
            value = value * 10 + (text_[pos_ + n] - '0');
            ++n;
        }
        if (n == 0) {
            return std::nullopt;
        }
        pos_ += n;
        if (count != nullptr) {
            *count = n;
        }
        return value;
    }

    bool Char(char c) {
        if (pos_ < text_.size() && text_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    /// One or more blanks.
    bool Blanks() {
        const std::size_t start = pos_;
        while (pos_ < text_.size() && text_[pos_] == ' ') {
            ++pos_;
        }
        return pos_ > start;
    }

    /// "AM" or "PM" in any case: 0 for AM, 12 for PM.
    std::optional<int> Meridiem() {
        // Fewer than two bytes left means no meridiem; pos_ never passes the size, so the
        // subtraction cannot wrap.
        if (text_.size() - pos_ < 2) {
            return std::nullopt;
        }
        // OR-ing 0x20 folds ASCII upper case to lower, so "PM", "pm" and "Pm" all read as 'p' and
        // 'm'.
        const char first = static_cast<char>(text_[pos_] | 0x20);
        const char second = static_cast<char>(text_[pos_ + 1] | 0x20);
        if ((first != 'a' && first != 'p') || second != 'm') {
            return std::nullopt;
        }
        pos_ += 2;
        return first == 'a' ? 0 : 12;
    }

private:
    std::string_view text_;
    std::size_t pos_ = 0;
};

// Pads 0 to 9 to two digits, so 5 gives "05"; larger values pass unchanged.
std::string TwoDigits(int n) {
    return (n < 10 ? "0" : "") + std::to_string(n);
}

using TwoDigitYearRule = std::function<std::optional<int>(int twoDigitYear, int month, int day)>;

/// Reads the general date form, taking the full year of a one- or two-digit year from yearOf.
std::optional<double> ParseDate(std::string_view text, const TwoDigitYearRule& yearOf);

// Only spaces are trimmed, not tabs; an all-blank text gives an empty view, which ParseDate
// rejects at the month.
std::string_view TrimBlanks(std::string_view text) {
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

} // namespace

std::string GeneralDateText(double date) {
    const auto civil = FromAutomationDate(date);
    if (!civil) {
        return {};
    }
    std::string text =
        std::to_string(civil->month) + "/" + std::to_string(civil->day) + "/" + std::to_string(civil->year);
    // Exactly midnight leaves the time out, and ParseDate reads a date without a time back as
    // midnight.
    if (civil->hour == 0 && civil->minute == 0 && civil->second == 0) {
        return text;
    }
    // Hours 0 and 12 both show as 12: hour 0 is "12 AM", hour 12 is "12 PM", and hour 17 is "5
    // PM".
    const int hour12 = civil->hour % 12 == 0 ? 12 : civil->hour % 12;
    return text + " " + std::to_string(hour12) + ":" + TwoDigits(civil->minute) + ":" + TwoDigits(civil->second) +
           (civil->hour < 12 ? " AM" : " PM");
}

std::optional<int> NearestYearOfTwoDigits(int twoDigitYear, int month, int day, double today) {
    const auto now = FromAutomationDate(today);
    if (!now || twoDigitYear < 0 || twoDigitYear > 99) {
        return std::nullopt;
    }
    std::optional<int> nearest;
    double nearestDistance = 0;
    // The century before, of and after today's year: one of them holds the nearest such day.
    for (int century = now->year / 100 - 1; century <= now->year / 100 + 1; ++century) {
        // With today in 2026 and twoDigitYear 80, the candidates are 1980, 2080 and 2180, and 1980
        // is nearest.
        const int year = century * 100 + twoDigitYear;
        const auto date = ToAutomationDate({year, month, day, 0, 0, 0});
        // The day may not exist in a candidate year (2/29 outside leap years); that year is
        // skipped, and if all three are skipped the result is nullopt.
        if (!date) {
            continue;
        }
        const double distance = std::abs(*date - today);
        // Strict less-than keeps the earlier century when two candidates are equally far.
        if (!nearest || distance < nearestDistance) {
            nearest = year;
            nearestDistance = distance;
        }
    }
    return nearest;
}

std::optional<int> StoredYearOfTwoDigits(int twoDigitYear) {
    if (twoDigitYear < 0 || twoDigitYear > 99) {
        return std::nullopt;
    }
    // 29 gives 2029 and 30 gives 1930.
    return twoDigitYear < 30 ? 2000 + twoDigitYear : 1900 + twoDigitYear;
}

std::optional<double> ParseGeneralDate(std::string_view text) {
    return ParseGeneralDate(text, NowAutomationDate());
}

std::optional<double> ParseGeneralDate(std::string_view text, double today) {
    return ParseDate(text, [today](int twoDigitYear, int month, int day) {
        return NearestYearOfTwoDigits(twoDigitYear, month, day, today);
    });
}

std::optional<double> ParseStoredGeneralDate(std::string_view text) {
    return ParseDate(text, [](int twoDigitYear, int, int) { return StoredYearOfTwoDigits(twoDigitYear); });
}

namespace {

std::optional<double> ParseDate(std::string_view text, const TwoDigitYearRule& yearOf) {
    DateCursor in(TrimBlanks(text));
    CivilDateTime civil;
    std::size_t yearDigits = 0;
    // ParseDate itself checks no month or day range; whatever ToAutomationDate gives for the
    // fields is the result.
    const auto month = in.Digits(2);
    if (!month || !in.Char('/')) {
        return std::nullopt;
    }
    const auto day = in.Digits(2);
    if (!day || !in.Char('/')) {
        return std::nullopt;
    }
    const auto year = in.Digits(4, &yearDigits);
    if (!year) {
        return std::nullopt;
    }
    civil.month = *month;
    civil.day = *day;
    // The digit count decides, not the value: "0099" has four digits, so it is year 99 as written
    // and is not widened.
    if (yearDigits > 2) {
        civil.year = *year;
    } else if (const auto full = yearOf(*year, *month, *day)) {
        civil.year = *full;
    } else {
        return std::nullopt;
    }
    civil.hour = civil.minute = civil.second = 0;
    if (in.AtEnd()) {
        return ToAutomationDate(civil);
    }
    // At least one space must separate date and time, so "3/20/2004x" fails here.
    if (!in.Blanks()) {
        return std::nullopt;
    }
    const auto hour = in.Digits(2);
    if (!hour || !in.Char(':')) {
        return std::nullopt;
    }
    const auto minute = in.Digits(2);
    if (!minute) {
        return std::nullopt;
    }
    // Seconds default to 0 when absent; a ':' with no digits after it makes second nullopt, and
    // the parse fails.
    std::optional<int> second = 0;
    if (in.Char(':')) {
        second = in.Digits(2);
    }
    // A space is required before the meridiem, so "5:30PM" fails.
    if (!second || !in.Blanks()) {
        return std::nullopt;
    }
    const auto meridiem = in.Meridiem();
    // The hour range is checked only after the whole text is read; minute and second may be up to
    // 99 here and are left to ToAutomationDate.
    if (!meridiem || !in.AtEnd() || *hour < 1 || *hour > 12) {
        return std::nullopt;
    }
    // hour % 12 turns 12 into 0 before the meridiem is added: 12 AM gives 0, 12 PM gives 12, and 5
    // PM gives 17.
    civil.hour = *hour % 12 + *meridiem;
    civil.minute = *minute;
    civil.second = *second;
    return ToAutomationDate(civil);
}

} // namespace

} // namespace kestrelite
