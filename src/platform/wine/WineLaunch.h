#pragma once

// Whether and how the Wine helper can run: the helper's files beside the program, a Wine prefix, and the
// `wine` program. Without any one of them the Wine features stay idle.

#include <filesystem>
#include <string>
#include <variant>

namespace kestrelite {

/// The helper's file name, in the folder FindHelperFolder gives.
constexpr const char* WineHelperFileName = "kestrelite-winehelper.exe";

/// What runs the helper: `wine` (a full path) with the helper's path as its argument, in the prefix.
struct WineLaunch {
    std::string wine;
    std::filesystem::path prefix;
    std::filesystem::path helper;
};

/// Why the helper does not run: no prefix, no `wine` program, or a program built without the helper.
enum class WineAbsence { NoPrefix, NoWine, NotBuilt };

using WineChoice = std::variant<WineLaunch, WineAbsence>;

/// The full path of a program: itself when it holds a "/", else the first executable file of that name in the
/// folders of searchPath (a PATH value). Empty when there is none.
std::string FindProgram(const std::string& program, const std::string& searchPath);

/// The folder holding the helper: "wine" beside the executable (a build), else "../libexec/kestrelite" (an
/// installed program). Empty when neither holds it.
std::filesystem::path FindHelperFolder(const std::filesystem::path& executableFolder);

/// Decides whether the helper runs: first the prefix (see IsWinePrefix), then `wine` on searchPath, then the
/// helper's files.
WineChoice ChooseWineLaunch(const std::filesystem::path& executableFolder, const std::filesystem::path& prefix,
                            const std::string& wine, const std::string& searchPath);

} // namespace kestrelite
