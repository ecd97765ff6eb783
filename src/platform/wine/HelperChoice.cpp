/*
 * Decides on each call whether a Wine helper can be launched for the messenger or what it waits
 * for. It checks in order: the prefix's system.reg exists, the messenger's path is known, the
 * messenger runs, the executable's bitness, and whether a helper for that bitness is built.
 * MessengerPath caches the looked-up path and reruns the lookup only when user.reg's modification
 * time or size changes.
 */
#include "platform/wine/HelperChoice.h"

#include "platform/wine/PeBitness.h"
#include "platform/wine/WineProcesses.h"

namespace kestrelite {

MessengerHelperChoice::MessengerHelperChoice(WineHelpers helpers, std::function<std::string()> messengerPath,
                                             std::filesystem::path procRoot)
    : helpers_(std::move(helpers)), messengerPath_(std::move(messengerPath)), procRoot_(std::move(procRoot)) {}

std::optional<WineWait> MissingPrefix(const std::filesystem::path& prefix) {
    std::error_code error;
    // An error while checking counts as a missing prefix.
    if (std::filesystem::is_regular_file(prefix / "system.reg", error)) {
        return std::nullopt;
    }
    return WineWait{WineWaitReason::NoPrefix, "the Wine prefix " + prefix.string() + " does not exist"};
}

HelperNext MessengerHelperChoice::operator()() {
    if (std::optional<WineWait> missing = MissingPrefix(helpers_.prefix)) {
        return *std::move(missing);
    }
    const std::string& messenger = MessengerPath();
    if (messenger.empty()) {
        return WineWait{WineWaitReason::NoMessenger,
                        "the messenger's executable is not known in the Wine prefix " + helpers_.prefix.string()};
    }
    if (!WineProgramRuns(messenger, procRoot_)) {
        return WineWait{WineWaitReason::NoMessenger, "the messenger does not run"};
    }
    // An executable whose bitness cannot be read is treated as 32-bit.
    const WineBitness bitness = ReadPeBitness(messenger).value_or(WineBitness::Win32);
    if (const std::optional<WineLaunch>& launch = helpers_.For(bitness)) {
        return *launch;
    }
    return WineWait{WineWaitReason::NotBuilt, std::string("the messenger is a ") +
                                                  (bitness == WineBitness::Win64 ? "64" : "32") +
                                                  "-bit program, and the Wine helper for it is not built"};
}

const std::string& MessengerHelperChoice::MessengerPath() {
    std::error_code sizeError;
    std::error_code timeError;
    const std::filesystem::path userRegistry = helpers_.prefix / "user.reg";
    const auto size = std::filesystem::file_size(userRegistry, sizeError);
    const auto time = std::filesystem::last_write_time(userRegistry, timeError);
    // On errors the stamp falls back to the default time and size 0. A missing user.reg thus keeps
    // one fixed stamp, and the lookup reruns only when the file appears or changes.
    const std::pair stamp{timeError ? std::filesystem::file_time_type() : time, sizeError ? 0 : size};
    // The first call always looks the path up. The returned reference points into the member,
    // which the next call may replace.
    if (!userRegistry_ || *userRegistry_ != stamp) {
        userRegistry_ = stamp;
        messenger_ = messengerPath_();
    }
    return messenger_;
}

} // namespace kestrelite
