#pragma once

// The scan of the visible top-level windows that decides the `new`, `title` and `gone` reports.

#include <vector>

#include "winehelper/ScanDiff.h"

namespace kestrelite::winehelper {

class WindowScanner {
public:
    /// Looks at the visible top-level windows of other processes and reports what changed since the last
    /// scan; at the first scan every such window is new.
    void ScanAndReport();

private:
    std::vector<SeenWindow> last_;
};

} // namespace kestrelite::winehelper
