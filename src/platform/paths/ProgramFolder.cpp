#include "platform/paths/ProgramFolder.h"

#include <system_error>

#include "platform/paths/XdgPaths.h"

namespace kestrelite {
namespace {

constexpr const char* SettingsFileName = "settings.pro";

// Anything of that name counts, even one that cannot be read (a pipe, a folder, a dangling link): the program
// then runs from that folder and says why it cannot read its settings, rather than moving elsewhere unnoticed.
bool HasSettings(const std::filesystem::path& folder) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(folder / SettingsFileName, error));
}

bool HasSettingsFile(const std::filesystem::path& folder) {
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
    if (!HasSettingsFile(defaults)) {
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
