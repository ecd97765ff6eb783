#pragma once

// counter.pro in the program folder, and the changes the options dialog makes to the counter list.
// Each line is DaysOnly, "|", and the target in the general date form ("0|3/20/2004 5:30:00 PM",
// "1|12/25/2004"); entry 0 of Counters is the blank entry and never appears in the file.

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "core/Settings.h"

namespace kestrelite {

inline constexpr const char* CounterFileName = "counter.pro";

/// The most entries Counters holds, the blank entry 0 included: counter numbers are 16-bit.
inline constexpr std::size_t MaxCounterEntries = 32768;

/// Rebuilds counters from counter.pro in the program folder: the blank entry 0, then one entry per line in
/// file order. Lines are split at CR LF; empty lines are skipped. A line is read as DaysOnly (a whole number
/// of 16 bits, blanks around it allowed), "|", a target that ParseStoredGeneralDate reads; any text after a second
/// "|" is ignored. A line that does not read so, or whose target is the zero date (a removed entry), is
/// skipped and the lines after it are still read. Lines beyond MaxCounterEntries - 1 counters are ignored.
/// A missing, unreadable or oversized (above 1 MiB) file leaves
/// counters as it was.
void LoadCounters(const std::filesystem::path& programFolder, Counters& counters);

/// Writes every entry from index 1 whose Target is not zero to counter.pro in the program folder, one CR LF
/// ended line each, then one more CR LF; replaces the file whole. Entries whose target GeneralDateText cannot
/// write, or writes as the zero date, are left out like removed ones. Returns false when the file could not
/// be replaced; the old one is then kept.
bool SaveCounters(const std::filesystem::path& programFolder, const Counters& counters);

/// Appends a counter at the end of counters (first adding the blank entry 0 if counters is empty); does not
/// save. Refused, with counters unchanged, when the target would be stored as the zero date (which marks a
/// removed entry and would be lost at the next save), when GeneralDateText cannot write it, or when the list
/// already holds MaxCounterEntries entries.
void AddCounter(Counters& counters, double target, std::int16_t daysOnly);

/// Marks the entry with that index as removed by zeroing its Target; it leaves the list at the next save
/// and reload. An index outside the list changes nothing. Does not save.
void RemoveCounter(Counters& counters, std::int16_t index);

} // namespace kestrelite
