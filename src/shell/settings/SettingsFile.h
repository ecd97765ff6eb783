#pragma once

// settings.pro in the program folder: the nine settings, one a line, in the order of the Settings fields.

#include <filesystem>

#include "core/Settings.h"

namespace kestrelite {

inline constexpr const char* SettingsFileName = "settings.pro";

/// Reads settings.pro from the program folder into settings. Lines are split at CR LF. A number line is read
/// like ParseInteger (blanks around it allowed); a missing line, or one that is not a whole number or does not
/// fit its field, leaves that field as it was. Port and QuoteList take their line unchanged. Lines after the
/// ninth are ignored. A missing, unreadable or oversized (above 1 MiB) file leaves every field as it was.
void LoadSettings(const std::filesystem::path& programFolder, Settings& settings);

/// Writes the nine fields to settings.pro in the program folder, each line ending in CR LF, replacing the
/// file whole. Returns false when nothing was written: the file could not be replaced (the old one is kept),
/// or Port or QuoteList holds a CR LF pair, which would break the file's lines.
bool SaveSettings(const std::filesystem::path& programFolder, const Settings& settings);

/// The full path of the selected quote list: the program folder, "quotes", then QuoteList.
std::filesystem::path QuoteFilePath(const std::filesystem::path& programFolder, const Settings& settings);

} // namespace kestrelite
