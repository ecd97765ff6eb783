#pragma once

// The "Run at Startup" entry: the program's registry start-up value, which the registry layer keeps as the
// user's autostart desktop entry.

#include <filesystem>
#include <string>

namespace kestrelite {

inline constexpr const char* kStartupKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* kStartupValueName = "Kestrelite";

/// The command the start-up entry runs: the program folder, "/", and the executable's name "kestrelite".
std::string StartupCommand(const std::filesystem::path& programFolder);

/// Writes the start-up entry with StartupCommand of the program folder, replacing any older one. Failures
/// are not reported.
void WriteStartupEntry(const std::filesystem::path& programFolder);

/// Removes the start-up entry; a missing one changes nothing.
void RemoveStartupEntry();

} // namespace kestrelite
