#pragma once

// The Wine prefix the messenger lives in: the folder of a Windows installation under Wine, with its registry
// files (system.reg, user.reg) and its drives (dosdevices).

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrelite {

/// The Wine prefix to use: the user's chosen folder when chosen is not empty, else environmentValue (the value of
/// $WINEPREFIX, empty when unset) when it is not empty, else home/.wine. The first of these that is set is the
/// only one tried, as Wine itself does: a chosen folder that is no prefix gives nothing rather than another
/// prefix. A folder counts as a prefix only when its path is absolute (as Wine asks of $WINEPREFIX), it exists
/// and it holds system.reg or user.reg; otherwise, or when the home is empty and nothing else is set, there is
/// no value.
std::optional<std::filesystem::path> FindWinePrefix(const std::filesystem::path& chosen,
                                                    std::string_view environmentValue,
                                                    const std::filesystem::path& home);

/// FindWinePrefix with this process's $WINEPREFIX and $HOME.
std::optional<std::filesystem::path> FindWinePrefix(const std::filesystem::path& chosen);

/// Whether the folder's path is absolute, the folder exists and it holds system.reg or user.reg.
bool IsWinePrefix(const std::filesystem::path& folder);

} // namespace kestrelite
