#pragma once

// The %up text: how long the system has run, in days, hours and minutes.

#include <cstdint>
#include <string>

namespace kestrelite {

/// "2 Days 2 Hours 2 Minutes ": each non-zero part followed by a blank, singular for 1, seconds never
/// shown; empty text below one minute. Takes 64-bit milliseconds, so long uptimes never wrap.
std::string UptimeText(std::uint64_t milliseconds);

/// The text for the time since the system started (the boot clock).
std::string UptimeText();

} // namespace kestrelite
