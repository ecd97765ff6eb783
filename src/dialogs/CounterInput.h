#pragma once

// The options dialog's counter list: what the user types for a new counter, and the list's lines.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Settings.h"

namespace kestrelite {

/// Reads a new counter's date ("mm/dd/yy") and time ("hh:mm AM") as typed. The date must split at "/" into
/// exactly three parts, the time at ":" into exactly two, and the second of those, lowered and split at one
/// blank, into exactly two parts of which the second is "am" or "pm"; then the date, a blank and the time
/// must read as a general date. Returns the automation date, or nullopt when any check fails.
std::optional<double> ParseCounterInput(std::string_view date, std::string_view time);

/// The counter list's line for a counter: "%c", its number, "=" and its target in the general date form,
/// e.g. "%c1=3/20/2004 5:30:00 PM".
std::string CounterLine(std::int16_t number, const CounterEntry& entry);

/// The counter number of a counter list line: the text before the first "=" without its "%c", read as a
/// 16-bit whole number. nullopt when the line has no "=" or that text is not such a number.
std::optional<std::int16_t> CounterNumberOfLine(std::string_view line);

} // namespace kestrelite
