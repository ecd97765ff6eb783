#pragma once

// Whether and how the Wine helper can run: the helpers' files beside the program, a Wine prefix, and the
// Wine loaders. A hook DLL only loads into a process of its own bitness, so there is a helper (with its DLL)
// per bitness, in a folder of its own: win32/ for a 32-bit messenger, win64/ for a 64-bit one. Without a
// prefix, a loader or any helper the Wine features stay idle.

#include <filesystem>
#include <optional>
#include <string>
#include <variant>

namespace kestrelite {

/// The helper's file name, in each bitness's folder under the one FindHelperFolder gives.
constexpr const char* WineHelperFileName = "kestrelite-winehelper.exe";

/// The two kinds of Windows programs; a helper serves a messenger of its own kind.
enum class WineBitness { Win32, Win64 };

/// The folder of a bitness's helper: "win32" or "win64".
const char* BitnessFolder(WineBitness bitness);

/// What runs one helper: `wine` (a full path) with the helper's path as its argument, in the prefix.
struct WineLaunch {
    std::string wine;
    std::filesystem::path prefix;
    std::filesystem::path helper;
    WineBitness bitness = WineBitness::Win32;
};

/// The helpers that can run in a prefix: one for each bitness that was built.
struct WineHelpers {
    std::filesystem::path prefix;
    std::optional<WineLaunch> win32;
    std::optional<WineLaunch> win64;

    const std::optional<WineLaunch>& For(WineBitness bitness) const {
        return bitness == WineBitness::Win64 ? win64 : win32;
    }
};

/// Why no helper runs: no prefix, no Wine loader, or a program built without the helpers.
enum class WineAbsence { NoPrefix, NoWine, NotBuilt };

using WineChoice = std::variant<WineHelpers, WineAbsence>;

/// The full path of a program: itself when it holds a "/", else the first executable file of that name in the
/// folders of searchPath (a PATH value). Empty when there is none.
std::string FindProgram(const std::string& program, const std::string& searchPath);

/// The loader that runs 64-bit programs, for a `wine` found at winePath. A `wine` given by its path runs both
/// kinds. For one found by name: "wine64" on searchPath, else Debian's own 64-bit loader (whose `wine` always
/// takes the 32-bit loader when wine32 is installed, even where the system cannot run it), else `wine` itself.
std::string FindWine64(const std::string& wine, const std::string& winePath, const std::string& searchPath);

/// The folder holding the helpers' bitness folders: "wine" beside the executable (a build), else
/// "../libexec/kestrelite" (an installed program). Empty when neither holds a helper.
std::filesystem::path FindHelperFolder(const std::filesystem::path& executableFolder);

/// Decides whether helpers can run: first the prefix (see IsWinePrefix), then `wine` on searchPath, then the
/// helpers' files.
WineChoice ChooseWineLaunch(const std::filesystem::path& executableFolder, const std::filesystem::path& prefix,
                            const std::string& wine, const std::string& searchPath);

} // namespace kestrelite
