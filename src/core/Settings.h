#pragma once

// The user's nine settings and the countdown counters, as the whole program shares them.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrelite {

/// One record, in the order of the lines of settings.pro. On/off fields count as on only when 1.
struct Settings {
    std::int16_t ColorLinks = 0;
    std::int32_t LinkColor = 0; // 0x00BBGGRR
    std::int16_t CenterProfile = 0;
    std::int16_t RebuildHtml = 0;
    std::int16_t Advertise = 0;
    std::int16_t ReadID3 = 0;
    std::string Port; // empty: do not listen at start-up
    std::int16_t RunAtStartup = 0;
    std::string QuoteList; // file name inside the quotes folder

    bool operator==(const Settings&) const = default;
};

/// A countdown counter. Target is an automation date (days since midnight, 30 December 1899, local time);
/// 0 marks the blank entry 0 and removed entries.
struct CounterEntry {
    std::int16_t DaysOnly = 0;
    double Target = 0;

    bool operator==(const CounterEntry&) const = default;
};

/// Entry 0 is always blank; entry n is counter n (token %cn).
using Counters = std::vector<CounterEntry>;

} // namespace kestrelite
