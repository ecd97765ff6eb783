#include "platform/paths/ProgramFolder.h"

#include <system_error>

#include "platform/paths/XdgPaths.h"

namespace kestrelite {
namespace {

constexpr const char* SettingsFileName = "settings.pro";

bool HasSettings(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::is_regular_file(folder / SettingsFileName, error);
}

} // namespace

std::filesystem::path ChooseProgramFolder(const std::filesystem::path& executableFolder) {
    return HasSettings(executableFolder) ? executableFolder : ProgramConfigFolder();
}

std::filesystem::path InstalledDefaultsFolder(const std::filesystem::path& executableFolder) {
    return (executableFolder / ".." / "share" / "kestrelite").lexically_normal();
}

std::optional<std::string> SetUpProgramFolder(const std::filesystem::path& programFolder,
                                              const std::filesystem::path& defaults) {
    if (HasSettings(programFolder)) {
        return std::nullopt;
    }
    if (!HasSettings(defaults)) {
        return "no settings.pro to start from in " + defaults.string();
    }
    std::error_code error;
    std::filesystem::create_directories(programFolder, error);
    if (!error) {
        std::filesystem::copy(defaults, programFolder,
                              std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing,
                              error);
    }
    if (error) {
        return "cannot set up " + programFolder.string() + ": " + error.message();
    }
    return std::nullopt;
}

} // namespace kestrelite
