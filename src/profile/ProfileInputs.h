#pragma once

// Everything a profile build reads besides its template.

#include <cstdint>
#include <functional>
#include <string>

#include "core/LiveValues.h"
#include "core/Settings.h"

namespace kestrelite {

struct ProfileInputs {
    const Settings& settings;            // the decorations' switches, LinkColor and ReadID3
    const LiveValues::Snapshot& values;  // the live values, read once for the whole build
    std::int16_t imCount = 0;            // open IM windows (%amc)
    const Counters& counters;            // the countdown counters (%c0, %c1, ...)
    std::function<std::string()> uptime; // the system's uptime text (%up); called only when needed
    std::function<double()> now;         // the local automation date now, for the counters
};

} // namespace kestrelite
