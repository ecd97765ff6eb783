#pragma once

// The start-up entry ("Run at Startup"): the program's registry start-up value, which the registry keeps on
// Linux as an XDG autostart desktop entry whose Exec line runs one command.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

inline constexpr const char* AutostartKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
inline constexpr const char* AutostartValueName = "Kestrelite";

/// The program the start-up entry runs: the executable's folder, "/", and the executable's name "kestrelite".
std::string AutostartProgram(const std::filesystem::path& executableFolder);

/// Writes the start-up entry with AutostartProgram of the executable's folder, replacing any older one.
/// Failures are not reported.
void WriteAutostartEntry(const std::filesystem::path& executableFolder);

/// Removes the start-up entry; a missing one changes nothing.
void RemoveAutostartEntry();

/// Quotes a program path as one argument of a desktop entry's Exec key: in double quotes, with '"', '`', '$'
/// and '\' escaped by a backslash and '%' doubled, then escaped once more by the rules of a string value, so
/// that no blank, quote or other character of the path can change the command.
std::string QuoteExecArgument(std::string_view program);

/// A whole desktop entry (Type=Application, Name=Kestrelite, Icon=kestrelite, X-GNOME-Autostart-enabled=true)
/// that runs the program when the user logs in.
std::string AutostartDesktopEntry(std::string_view program);

/// The command of a desktop entry's Exec key in its [Desktop Entry] group, unquoted: the arguments joined by
/// single blanks. Gives no value when the entry has no Exec key, an empty one or an unclosed quote.
std::optional<std::string> AutostartCommand(std::string_view desktopEntry);

} // namespace kestrelite
