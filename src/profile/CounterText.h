#pragma once

// The countdown counters as profile text.

#include <functional>
#include <string>
#include <string_view>

#include "core/Settings.h"

namespace kestrelite {

/// The time left to the entry's Target, seen at automation date now: "n day(s)" in days-only mode, else
/// "d days h hours m minutes" with the zero parts left out ("0 minutes" under a minute). A past target
/// gives the time since it (negative days in days-only mode). An invalid Target, or a difference beyond
/// the signed 32-bit seconds range, counts as no difference.
std::string CounterText(const CounterEntry& entry, double now);

/// Replaces each "%c" followed by a whole decimal number n (no leading zero unless n is 0) by the text of
/// counter n; a number with no counter, or written with leading zeros, stays as it is. The clock is read at
/// most once, only when some token is replaced.
std::string ReplaceCounters(std::string_view text, const Counters& counters, const std::function<double()>& now);

} // namespace kestrelite
