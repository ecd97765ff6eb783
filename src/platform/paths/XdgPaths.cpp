/*
 * Resolves the per-user configuration folder from XDG_CONFIG_HOME or HOME and builds the program's
 * folder and the autostart entry path beneath it.
 */
#include "platform/paths/XdgPaths.h"

#include <cstdlib>

namespace kestrelite {
namespace {

std::filesystem::path FromEnvironment(const char* name, const char* fallbackBelowHome) {
    const char* value = std::getenv(name);
    if (value != nullptr && *value != '\0' && std::filesystem::path(value).is_absolute()) {
        return value;
    }
    const char* home = std::getenv("HOME");
    // With HOME unset as well, the result is the relative path fallbackBelowHome alone, such as
    // ".config".
    return std::filesystem::path(home != nullptr ? home : "") / fallbackBelowHome;
}

} // namespace

std::filesystem::path ConfigHome() {
    return FromEnvironment("XDG_CONFIG_HOME", ".config");
}

std::filesystem::path ProgramConfigFolder() {
    return ConfigHome() / "kestrelite";
}

std::filesystem::path AutostartFile() {
    return ConfigHome() / "autostart" / "kestrelite.desktop";
}

} // namespace kestrelite
