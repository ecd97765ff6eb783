#include "profile/CounterText.h"

#include <cmath>
#include <cstdint>
#include <limits>
#include <optional>

#include "core/AutomationDate.h"

namespace kestrelite {
namespace {

// Seconds on one straight line for an automation date. Before 30 December 1899 the day part is negative
// while the fraction still counts forward from midnight, so the two parts are taken apart first.
std::optional<std::int64_t> LinearSeconds(double date) {
    if (!FromAutomationDate(date)) {
        return std::nullopt;
    }
    const std::int64_t day = *DayNumber(date);
    const auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(date - static_cast<double>(day)) * 86400.0));
    return day * 86400 + seconds;
}

// The whole days from the date of now to the date of target, times of day ignored; 0 when either is invalid.
std::int64_t DaysBetween(double now, double target) {
    const auto today = FromAutomationDate(now);
    const auto day = FromAutomationDate(target);
    if (!today || !day) {
        return 0;
    }
    return *DayNumber(*ToAutomationDate({day->year, day->month, day->day})) -
           *DayNumber(*ToAutomationDate({today->year, today->month, today->day}));
}

// The seconds from now to target, as a distance; 0 when it cannot be computed in 32 bits.
std::int64_t SecondsApart(double now, double target) {
    const auto from = LinearSeconds(now);
    const auto to = LinearSeconds(target);
    if (!from || !to) {
        return 0;
    }
    const std::int64_t difference = *to - *from;
    if (difference < std::numeric_limits<std::int32_t>::min() ||
        difference > std::numeric_limits<std::int32_t>::max()) {
        return 0;
    }
    return difference < 0 ? -difference : difference;
}

void AddPart(std::string& text, std::int64_t count, const char* one, const char* many) {
    if (count == 1) {
        text += "1";
        text += one;
    } else if (count > 1) {
        text += std::to_string(count);
        text += many;
    }
}

} // namespace

std::string CounterText(const CounterEntry& entry, double now) {
    if (entry.DaysOnly == 1) {
        const std::int64_t days = DaysBetween(now, entry.Target);
        return std::to_string(days) + (days == 1 ? " day" : " days");
    }
    const std::int64_t seconds = SecondsApart(now, entry.Target);
    std::string text;
    AddPart(text, seconds / 86400, " day ", " days ");
    AddPart(text, seconds % 86400 / 3600, " hour ", " hours ");
    AddPart(text, seconds % 3600 / 60, " minute", " minutes");
    return text.empty() ? "0 minutes" : text;
}

std::string ReplaceCounters(std::string_view text, const Counters& counters, const std::function<double()>& now) {
    std::string out;
    std::optional<double> seen; // the clock, read once
    std::size_t start = 0;
    std::size_t at = text.find("%c");
    if (at == std::string_view::npos) {
        return std::string(text);
    }
    out.reserve(text.size() + 32);
    while (at != std::string_view::npos) {
        std::size_t end = at + 2;
        while (end < text.size() && text[end] >= '0' && text[end] <= '9') {
            ++end;
        }
        const std::string_view digits = text.substr(at + 2, end - at - 2);
        // A token names its whole number: "%c10" is counter 10, never counter 1 and a "0".
        std::size_t number = counters.size();
        const bool canonical = !digits.empty() && (digits.size() == 1 || digits[0] != '0') && digits.size() <= 5;
        if (canonical) {
            number = 0;
            for (const char c : digits) {
                number = number * 10 + static_cast<std::size_t>(c - '0');
            }
        }
        out.append(text.substr(start, at - start));
        if (number < counters.size()) {
            if (!seen) {
                seen = now ? now() : NowAutomationDate();
            }
            out.append(CounterText(counters[number], *seen));
        } else {
            out.append(text.substr(at, end - at));
        }
        start = end;
        at = text.find("%c", start);
    }
    out.append(text.substr(start));
    return out;
}

} // namespace kestrelite
