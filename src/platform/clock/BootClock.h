#pragma once

// The system's tick count on Linux: time since boot, suspended time included, in 64 bits so it never wraps.

#include <cstdint>

namespace kestrelite {

/// Milliseconds since the system started (CLOCK_BOOTTIME); 0 when the clock cannot be read.
std::uint64_t MillisecondsSinceBoot();

} // namespace kestrelite
