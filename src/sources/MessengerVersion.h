#pragma once

// The messenger's version (%av): the ProductVersion string of the version resource of the messenger's
// executable. The messenger is a Windows program run under Wine, so its path comes from the registry of its
// Wine prefix, unless the user chose the executable.

#include <string>

#include "core/LiveValues.h"
#include "core/WineChoices.h"

namespace kestrelite {

/// The key under the current user whose default value holds the full Windows path of the messenger's executable.
inline constexpr const char* MessengerPathKey =
    "Software\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\AppPath";

/// The Linux path of the messenger's executable, from the first of these that gives one:
/// - the user's chosen executable, choices.MessengerProgram, as it is;
/// - the default value of MessengerPathKey in user.reg of the Wine prefix (FindWinePrefix with choices.Prefix),
///   found on the prefix's drives (FindInWinePrefix);
/// - that value in the program's own registry store, taken as a Linux path.
/// Empty when none does: no prefix, no value, or a value naming no file of the prefix.
std::string GetMessengerPath(const WineChoices& choices);

/// The named string of the file's version resource in its first translation's string table. Empty text for
/// an empty path, a file without a version resource or without a translation table; "?" when only the
/// string is missing.
std::string ReadVersionInfo(const std::string& path, const std::string& name);

/// Sets MessengerVersion to the ProductVersion of the messenger executable that GetMessengerPath finds.
void ReadMessengerVersion(LiveValues& live, const WineChoices& choices);

} // namespace kestrelite
