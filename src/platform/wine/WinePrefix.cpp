#include "platform/wine/WinePrefix.h"

#include <cstdlib>
#include <system_error>

namespace kestrelite {

bool IsWinePrefix(const std::filesystem::path& folder) {
    std::error_code error;
    if (!folder.is_absolute() || !std::filesystem::is_directory(folder, error)) {
        return false;
    }
    return std::filesystem::is_regular_file(folder / "system.reg", error) ||
           std::filesystem::is_regular_file(folder / "user.reg", error);
}

std::optional<std::filesystem::path> FindWinePrefix(const std::filesystem::path& chosen,
                                                    std::string_view environmentValue,
                                                    const std::filesystem::path& home) {
    std::filesystem::path candidate;
    if (!chosen.empty()) {
        candidate = chosen;
    } else if (!environmentValue.empty()) {
        candidate = std::filesystem::path(environmentValue);
    } else if (!home.empty()) {
        candidate = home / ".wine";
    }
    if (!IsWinePrefix(candidate)) {
        return std::nullopt;
    }
    return candidate;
}

std::optional<std::filesystem::path> FindWinePrefix(const std::filesystem::path& chosen) {
    const char* environment = std::getenv("WINEPREFIX");
    const char* home = std::getenv("HOME");
    return FindWinePrefix(chosen, environment != nullptr ? environment : "",
                          home != nullptr ? std::filesystem::path(home) : std::filesystem::path());
}

} // namespace kestrelite
