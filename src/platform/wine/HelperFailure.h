#pragma once

// Why a Wine helper that was not asked to end stopped, in words for the user: the common causes are named
// ("this system cannot run 32-bit Windows programs: install wine32"), found in how it ended and in what Wine
// said on its standard error.

#include <string>

#include "platform/wine/WineLaunch.h"

namespace kestrelite {

struct HelperEnd {
    WineBitness bitness = WineBitness::Win32;
    std::string wine;           // the loader that ran it
    bool failedToStart = false; // the loader itself could not be started
    bool crashed = false;
    int exitCode = 0;
    std::string errors; // the first of what it wrote on standard error
};

/// One sentence without a full stop, for the log and the tray.
std::string DescribeHelperEnd(const HelperEnd& end);

/// The first lines of a helper's standard error, one line, for a warning.
std::string FirstErrorLines(const std::string& errors);

} // namespace kestrelite
