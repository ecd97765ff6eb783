#include "platform/wine/WineLaunch.h"

#include <algorithm>

#include <unistd.h>

#include "platform/wine/WinePrefix.h"

namespace kestrelite {
namespace {

bool IsExecutableFile(const std::filesystem::path& file) {
    std::error_code error;
    return std::filesystem::is_regular_file(file, error) && ::access(file.c_str(), X_OK) == 0;
}

} // namespace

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

std::filesystem::path FindHelperFolder(const std::filesystem::path& executableFolder) {
    for (const std::filesystem::path& folder :
         {executableFolder / "wine", executableFolder / ".." / "libexec" / "kestrelite"}) {
        std::error_code error;
        if (std::filesystem::is_regular_file(folder / WineHelperFileName, error)) {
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
    std::string winePath = FindProgram(wine, searchPath);
    if (winePath.empty()) {
        return WineAbsence::NoWine;
    }
    const std::filesystem::path helperFolder = FindHelperFolder(executableFolder);
    if (helperFolder.empty()) {
        return WineAbsence::NotBuilt;
    }
    return WineLaunch{std::move(winePath), prefix, helperFolder / WineHelperFileName};
}

} // namespace kestrelite
