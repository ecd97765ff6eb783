/*
 * Reads and writes counter.pro and edits the in-memory counter list, where entry 0 is kept blank
 * and a zero Target marks a removed entry. LoadCounters rebuilds the list through
 * ParseCounterLine, and AddCounter and RemoveCounter change it in memory only. SaveCounters writes
 * back only entries whose target still reads as a non-zero date after a GeneralDateText round
 * trip, so removed entries disappear at the next save and reload.
 */
#include "shell/settings/CounterFile.h"

#include <optional>
#include <string>
#include <string_view>

#include "core/GeneralDate.h"
#include "core/Numbers.h"
#include "core/Split.h"
#include "platform/files/WholeFile.h"
#include "shell/settings/ProgramFileSize.h"

namespace kestrelite {
namespace {

// Splits at the first '|'. The text before it must parse as a 16-bit DaysOnly, and the text up to
// any second '|' must parse as a stored date. For example, "1|12/25/2004|x" gives DaysOnly 1 and
// the December date, and the trailing "x" is ignored.
std::optional<CounterEntry> ParseCounterLine(std::string_view line) {
    const std::size_t bar = line.find('|');
    if (bar == std::string_view::npos) {
        return std::nullopt;
    }
    const std::string_view rest = line.substr(bar + 1);
    const auto daysOnly = ParseInteger<std::int16_t>(line.substr(0, bar));
    // With no second '|', find gives npos and substr takes all of rest.
    const auto target = ParseStoredGeneralDate(rest.substr(0, rest.find('|')));
    // The zero date marks a removed entry, so a line holding it is no counter.
    if (!daysOnly || !target || *target == 0) {
        return std::nullopt;
    }
    return CounterEntry{*daysOnly, *target};
}

// The target as counter.pro would give it back: nullopt when it cannot be written at all.
std::optional<double> StoredTarget(double target) {
    const std::string text = GeneralDateText(target);
    // Round-trips the target through its written text, so callers compare the value a reload would
    // see. Callers treat a target whose text reads back as zero like a removed one.
    return text.empty() ? std::nullopt : ParseStoredGeneralDate(text);
}

} // namespace

void LoadCounters(const std::filesystem::path& programFolder, Counters& counters) {
    const FileRead read = ReadWholeFile(programFolder / CounterFileName, MaxProgramFileBytes);
    // Every status other than Read returns before counters is touched, so the current list stays
    // as it is.
    if (read.status != FileRead::Status::Read) {
        return;
    }
    // Resets the list to only the blank entry 0, dropping whatever was held before.
    counters.assign(1, CounterEntry{});
    for (const std::string_view line : Split(read.content, "\r\n")) {
        // Checked before each line is parsed, so the list stops at MaxCounterEntries entries
        // including the blank one, which leaves room for 32767 counters.
        if (counters.size() == MaxCounterEntries) {
            break;
        }
        if (const auto entry = line.empty() ? std::nullopt : ParseCounterLine(line)) {
            counters.push_back(*entry);
        }
    }
}

bool SaveCounters(const std::filesystem::path& programFolder, const Counters& counters) {
    std::string text;
    // Starts at 1 so the blank entry 0 is never written.
    for (std::size_t i = 1; i < counters.size(); ++i) {
        const CounterEntry& entry = counters[i];
        const auto stored = StoredTarget(entry.Target);
        // Removal takes effect on disk here: zeroed entries from RemoveCounter are skipped, and so
        // are unwritable targets.
        if (stored && *stored != 0) {
            text += std::to_string(entry.DaysOnly) + "|" + GeneralDateText(entry.Target) + "\r\n";
        }
    }
    // The extra CR LF ends the file with an empty line, which LoadCounters skips.
    text += "\r\n";
    return WriteWholeFile(programFolder / CounterFileName, text);
}

void AddCounter(Counters& counters, double target, std::int16_t daysOnly) {
    const auto stored = StoredTarget(target);
    if (!stored || *stored == 0 || counters.size() >= MaxCounterEntries) {
        return;
    }
    // Keeps entry 0 blank even for a list that was never loaded, so the first added counter lands
    // at index 1.
    if (counters.empty()) {
        counters.push_back(CounterEntry{});
    }
    counters.push_back(CounterEntry{daysOnly, target});
}

void RemoveCounter(Counters& counters, std::int16_t index) {
    // The entry stays in place with a zero target, so later indexes do not shift until the next
    // save and reload.
    if (index >= 0 && static_cast<std::size_t>(index) < counters.size()) {
        counters[static_cast<std::size_t>(index)].Target = 0;
    }
}

} // namespace kestrelite
