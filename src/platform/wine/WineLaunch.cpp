#include "platform/wine/WineLaunch.h"

#include <algorithm>

#include <unistd.h>

#include "platform/wine/WinePrefix.h"

namespace kestrelite {
namespace {

// Debian installs its two loaders here and puts only a `wine` that picks one on PATH.
constexpr const char* DebianWine64Loader = "/usr/lib/wine/wine64";

bool IsExecutableFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

std::filesystem::path HelperIn(const std::filesystem::path& folder, WineBitness bitness) {
    return folder / BitnessFolder(bitness) / WineHelperFileName;
}

bool HoldsAHelper(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_regular_file(HelperIn(folder, WineBitness::Win32), error) ||
           std::filesystem::is_regular_file(HelperIn(folder, WineBitness::Win64), error);
}

} // namespace

const char* BitnessFolder(WineBitness bitness) {
    return bitness == WineBitness::Win64 ? "win64" : "win32";
}

std::string FindProgram(const std::string& program, const std::string& searchPath) {
    if (program.empty()) {
        return {};
    }
    if (program.find('/') != std::string::npos) {
        return IsExecutableFile(program) ? program : std::string();
    }
    std::size_t start = 0;
    while (start <= searchPath.size()) {
        const std::size_t colon = std::min(searchPath.find(':', start), searchPath.size());
        // An empty entry means the current folder, as the shell has it.
        const std::string folder = colon == start ? "." : searchPath.substr(start, colon - start);
        const std::filesystem::path candidate = std::filesystem::path(folder) / program;
        if (IsExecutableFile(candidate)) {
            return candidate.string();
        }
        start = colon + 1;
    }
    return {};
}

std::string FindWine64(const std::string& wine, const std::string& winePath, const std::string& searchPath) {
    if (wine.find('/') != std::string::npos) {
        return winePath;
    }
    if (std::string wine64 = FindProgram("wine64", searchPath); !wine64.empty()) {
        return wine64;
    }
    return IsExecutableFile(DebianWine64Loader) ? DebianWine64Loader : winePath;
}

std::filesystem::path FindHelperFolder(const std::filesystem::path& executableFolder) {
    for (const std::filesystem::path& folder :
         {executableFolder / "wine", executableFolder / ".." / "libexec" / "kestrelite"}) {
        if (HoldsAHelper(folder)) {
            return folder.lexically_normal();
        }
    }
    return {};
}

WineChoice ChooseWineLaunch(const std::filesystem::path& executableFolder, const std::filesystem::path& prefix,
                            const std::string& wine, const std::string& searchPath) {
    if (!IsWinePrefix(prefix)) {
        return WineAbsence::NoPrefix;
    }
    const std::string winePath = FindProgram(wine, searchPath);
    if (winePath.empty()) {
        return WineAbsence::NoWine;
    }
    const std::filesystem::path helperFolder = FindHelperFolder(executableFolder);
    if (helperFolder.empty()) {
        return WineAbsence::NotBuilt;
    }
    WineHelpers helpers{prefix, std::nullopt, std::nullopt};
    std::error_code error;
    if (const auto helper = HelperIn(helperFolder, WineBitness::Win32);
        std::filesystem::is_regular_file(helper, error)) {
        helpers.win32 = WineLaunch{winePath, prefix, helper};
    }
    if (const auto helper = HelperIn(helperFolder, WineBitness::Win64);
        std::filesystem::is_regular_file(helper, error)) {
        helpers.win64 = WineLaunch{FindWine64(wine, winePath, searchPath), prefix, helper, WineBitness::Win64};
    }
    return helpers;
}

} // namespace kestrelite
