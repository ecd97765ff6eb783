#pragma once

// wine.ini in the program folder: the user's Wine choices, kept apart so that settings.pro keeps its nine lines.
// One "key=value" line each: "Prefix=" and "MessengerProgram=", the value a Linux path taken as it is.

#include <filesystem>
#include <optional>
#include <string>

#include "core/LoadProblem.h"
#include "core/WineChoices.h"

namespace kestrelite {

inline constexpr const char* WineFileName = "wine.ini";

/// Reads wine.ini from the program folder into choices. Lines end in LF (a CR before it is dropped); the key is
/// the text before the first "=", blanks around it allowed, compared exactly; the value is all of the rest.
/// Empty lines, lines without "=", lines starting with ";" or "#", and unknown keys are skipped; a key given
/// twice takes its last value; a key not given leaves its choice as it was. A missing file leaves choices as
/// they were. Returns why the file could not be read (there, but unreadable or larger than 1 MiB), in words for
/// the user; nothing when it was read or is missing.
std::optional<LoadProblem> LoadWineChoices(const std::filesystem::path& programFolder, WineChoices& choices);

/// Writes both choices to wine.ini in the program folder ("Prefix=...", "MessengerProgram=...", each line ended
/// by LF), replacing the file whole. Returns false when nothing was written: the file could not be replaced (the
/// old one is kept), or a choice holds a line break.
bool SaveWineChoices(const std::filesystem::path& programFolder, const WineChoices& choices);

} // namespace kestrelite
