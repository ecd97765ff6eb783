#pragma once

// Where the program keeps settings.pro, counter.pro and its quote lists. A copy that carries its settings.pro
// beside the executable (a portable copy, the build folder) keeps everything there; an installed program keeps
// them in the user's configuration folder, filled from the installed defaults on its first start, and never
// writes beside its executable.

#include <filesystem>
#include <optional>
#include <string>

namespace kestrelite {

/// The program folder of an executable that lies in executableFolder: that folder itself when anything named
/// settings.pro stands in it (also one that cannot be read), else ProgramConfigFolder().
std::filesystem::path ChooseProgramFolder(const std::filesystem::path& executableFolder);

/// The defaults an installed executable in executableFolder brings along: <prefix>/share/kestrelite for an
/// executable in <prefix>/bin.
std::filesystem::path InstalledDefaultsFolder(const std::filesystem::path& executableFolder);

/// Makes programFolder ready for a first start: when it holds nothing named settings.pro, creates it and copies in
/// every file and folder of defaults that it lacks, keeping what is already there. Returns why that failed, or nothing.
std::optional<std::string> SetUpProgramFolder(const std::filesystem::path& programFolder,
                                              const std::filesystem::path& defaults);

} // namespace kestrelite
