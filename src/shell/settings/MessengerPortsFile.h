#pragma once

// messenger.ini in the program folder: the messenger ports, whose connections are always the messenger's (for
// servers that do not announce where their services listen), kept apart so that settings.pro keeps its nine lines.
// One line, "Ports=" and the ports as PortListText writes them.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

#include "core/LoadProblem.h"

namespace kestrelite {

inline constexpr const char* MessengerPortsFileName = "messenger.ini";

/// The messenger ports of a program folder without messenger.ini: the messenger's own port.
inline const std::vector<std::uint16_t> DefaultMessengerPorts{5190};

/// Reads messenger.ini from the program folder into ports. Lines end in LF (a CR before it is dropped); the key is
/// the text before the first "=", blanks around it allowed; other lines and keys are skipped, and a key given twice
/// takes its last value. A missing file, or one without the key, leaves ports as they were. Returns why the file
/// could not be read (there, but unreadable or larger than 1 MiB), or why its value is not a list of ports (ports
/// are then left as they were), in words for the user; nothing when it was read or is missing.
std::optional<LoadProblem> LoadMessengerPorts(const std::filesystem::path& programFolder,
                                              std::vector<std::uint16_t>& ports);

/// Writes the ports to messenger.ini in the program folder ("Ports=5190, 5191" and LF), replacing the file whole.
/// Returns false when the file could not be replaced (the old one is kept).
bool SaveMessengerPorts(const std::filesystem::path& programFolder, const std::vector<std::uint16_t>& ports);

} // namespace kestrelite
