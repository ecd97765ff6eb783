#pragma once

// settings.pro in the program folder: the nine settings, one a line, in the order of the Settings fields.

#include <filesystem>
#include <optional>
#include <string>

#include "core/LoadProblem.h"
#include "core/Settings.h"

namespace kestrelite {

inline constexpr const char* SettingsFileName = "settings.pro";

/// Reads settings.pro from the program folder into settings. Lines are split at CR LF. A number line is read
/// like ParseInteger (blanks around it allowed); a missing line, or one that is not a whole number or does not
/// fit its field, leaves that field as it was. Port and QuoteList take their line unchanged. Lines after the
/// ninth are ignored. A missing, unreadable or oversized (above 1 MiB) file leaves every field as it was. Returns
/// why the file could not be read, in words for the user ("it is larger than 1 MiB"); nothing when it was read or
/// when there is no settings.pro at all, as on a first start, which is no fault.
std::optional<LoadProblem> LoadSettings(const std::filesystem::path& programFolder, Settings& settings);

/// Writes the nine fields to settings.pro in the program folder, each line ending in CR LF, replacing the
/// file whole. Returns false when nothing was written: the file could not be replaced (the old one is kept),
/// or Port or QuoteList holds a CR LF pair, which would break the file's lines.
bool SaveSettings(const std::filesystem::path& programFolder, const Settings& settings);

/// The full path of the selected quote list: the program folder, "quotes", then QuoteList. A QuoteList that is no
/// plain file name (IsQuoteListName: a hand-edited settings.pro may hold "../x" or "/etc/hostname") counts as no
/// list, like an empty one: the path is then the quotes folder itself, which reads as a list without quotes (%rq
/// shows nothing, the quote editor shows an empty list and cannot add to it).
std::filesystem::path QuoteFilePath(const std::filesystem::path& programFolder, const Settings& settings);

} // namespace kestrelite
