#pragma once

// Which helper runs now, asked before every start and at every look: none while the prefix is gone (running
// `wine` there would make a new prefix at its path) or while the messenger does not run in it (a helper would
// keep the prefix's wineserver alive, and installers wait for it to end); else the helper of the messenger's
// own bitness.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <variant>

#include "platform/wine/WineLaunch.h"

namespace kestrelite {

enum class WineWaitReason { NoPrefix, NoMessenger, NotBuilt };

/// Why no helper runs now, with the same in words for the log.
struct WineWait {
    WineWaitReason reason;
    std::string text;
};

using HelperNext = std::variant<WineLaunch, WineWait>;

/// Why the helper cannot run in prefix now because the prefix is gone (it counts while it holds system.reg), or
/// nothing.
std::optional<WineWait> MissingPrefix(const std::filesystem::path& prefix);

/// The helper to run now: the prefix must be there (see MissingPrefix); the messenger runs when WineProgramRuns
/// finds its executable (messengerPath gives its Linux path, empty when unknown); the helper is the one of the
/// executable's bitness (32-bit when the file does not say). messengerPath is asked again only when the prefix's
/// user.reg changes.
class MessengerHelperChoice {
public:
    MessengerHelperChoice(WineHelpers helpers, std::function<std::string()> messengerPath,
                          std::filesystem::path procRoot = "/proc");

    HelperNext operator()();

private:
    const std::string& MessengerPath();

    WineHelpers helpers_;
    std::function<std::string()> messengerPath_;
    std::filesystem::path procRoot_;
    std::optional<std::pair<std::filesystem::file_time_type, std::uintmax_t>> userRegistry_;
    std::string messenger_;
};

} // namespace kestrelite
