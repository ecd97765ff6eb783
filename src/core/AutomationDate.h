#pragma once

// Automation dates: a double counting days since midnight at the start of 30 December 1899, with the
// time of day as the fraction (before that day, the fraction still counts forward from midnight).

#include <cstdint>
#include <optional>

namespace kestrelite {

struct CivilDateTime {
    int year = 1899;
    int month = 12; // 1..12
    int day = 30;   // 1..31
    int hour = 0;   // 0..23
    int minute = 0;
    int second = 0;

    bool operator==(const CivilDateTime&) const = default;
};

/// The automation date of a valid civil date and time; nullopt for an impossible date or time.
std::optional<double> ToAutomationDate(const CivilDateTime& civil);

/// The civil date and time of an automation date, rounded to the nearest second; nullopt when it is not
/// finite or lies outside years 100..9999.
std::optional<CivilDateTime> FromAutomationDate(double date);

/// The whole day number (the date part) of an automation date, ignoring its time of day.
std::optional<std::int64_t> DayNumber(double date);

/// The local date and time now, as an automation date.
double NowAutomationDate();

} // namespace kestrelite
