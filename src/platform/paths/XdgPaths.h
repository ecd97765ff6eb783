#pragma once

// The per-user folders the program uses on Linux, following the XDG base-directory rules.

#include <filesystem>

namespace kestrelite {

/// $XDG_CONFIG_HOME, or $HOME/.config when it is unset, empty or not absolute.
std::filesystem::path ConfigHome();

/// The program's own configuration folder: ConfigHome()/kestrelite (the registry store lives here).
std::filesystem::path ProgramConfigFolder();

/// The start-up entry: ConfigHome()/autostart/kestrelite.desktop.
std::filesystem::path AutostartFile();

} // namespace kestrelite
