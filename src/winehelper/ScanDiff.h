#pragma once

// The difference between two scans of the top-level windows, which decides the `new`, `title` and `gone`
// reports. Plain C++.

#include <cstdint>
#include <string>
#include <vector>

namespace kestrelite::winehelper {

/// A visible top-level window as one scan saw it.
struct SeenWindow {
    std::uint64_t window = 0;
    std::string className;
    std::string title;
};

struct ScanChanges {
    std::vector<std::uint64_t> gone;  // in the order of the earlier scan
    std::vector<SeenWindow> retitled; // with the new title, in the order of the later scan
    std::vector<SeenWindow> appeared; // in the order of the later scan
};

/// What changed from one scan to the next. A handle seen again with another class is another window (the
/// first one went, the handle was given again): it counts as gone and new.
ScanChanges DiffScans(const std::vector<SeenWindow>& before, const std::vector<SeenWindow>& now);

} // namespace kestrelite::winehelper
