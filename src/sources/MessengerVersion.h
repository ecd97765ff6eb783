#pragma once

// The messenger's version (%av): the ProductVersion string of the version resource of the executable whose
// path the registry keeps.

#include <string>

#include "core/LiveValues.h"

namespace kestrelite {

/// The default value of "Software\America Online\AOL Instant Messenger (TM)\CurrentVersion\AppPath" under
/// the current user: the messenger executable's path; empty when missing.
std::string GetMessengerPath();

/// The named string of the file's version resource in its first translation's string table. Empty text for
/// an empty path, a file without a version resource or without a translation table; "?" when only the
/// string is missing.
std::string ReadVersionInfo(const std::string& path, const std::string& name);

/// Sets MessengerVersion to the ProductVersion of the messenger executable.
void ReadMessengerVersion(LiveValues& live);

} // namespace kestrelite
