/*
 * Turns how a Wine helper ended into one sentence for the user, and folds the start of its
 * standard error into a single line for a warning; both work only on the values they are given.
 */
#include "platform/wine/HelperFailure.h"

namespace kestrelite {
namespace {

constexpr std::size_t ErrorLinesShown = 4;

bool Says(const std::string& errors, const std::string& text) {
    return errors.find(text) != std::string::npos;
}

} // namespace

std::string DescribeHelperEnd(const HelperEnd& end) {
    const bool win64 = end.bitness == WineBitness::Win64;
    // Checked first, so a loader that could not start is reported as such whatever errors holds.
    if (end.failedToStart) {
        return "wine is not installed: " + end.wine + " could not be started";
    }
    // The kernel refuses the loader itself ("Exec format error"), or Debian's `wine` finds no 32-bit loader.
    if (Says(end.errors, "Exec format error") || (!win64 && Says(end.errors, "wine32 is missing"))) {
        return win64 ? "this system cannot run 64-bit Windows programs: install wine64"
                     : "this system cannot run 32-bit Windows programs: install wine32";
    }
    if (end.crashed) {
        return "it crashed";
    }
    return "it ended with status " + std::to_string(end.exitCode);
}

std::string FirstErrorLines(const std::string& errors) {
    std::string lines;
    std::size_t start = 0;
    // Takes at most ErrorLinesShown lines joined by " | "; start = end + 1 steps over the LF, so
    // "a\nb\n" gives "a | b" with no empty third part, and empty input gives an empty string.
    for (std::size_t count = 0; count < ErrorLinesShown && start < errors.size(); ++count) {
        std::size_t end = errors.find('\n', start);
        if (end == std::string::npos) {
            end = errors.size();
        }
        if (!lines.empty()) {
            lines += " | ";
        }
        lines += errors.substr(start, end - start);
        start = end + 1;
    }
    return lines;
}

} // namespace kestrelite
