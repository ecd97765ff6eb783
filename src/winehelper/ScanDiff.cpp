#include "winehelper/ScanDiff.h"

#include <unordered_map>

namespace kestrelite::winehelper {

ScanChanges DiffScans(const std::vector<SeenWindow>& before, const std::vector<SeenWindow>& now) {
    std::unordered_map<std::uint64_t, const SeenWindow*> earlier;
    for (const SeenWindow& seen : before) {
        earlier.emplace(seen.window, &seen);
    }
    std::unordered_map<std::uint64_t, const SeenWindow*> later;
    for (const SeenWindow& seen : now) {
        later.emplace(seen.window, &seen);
    }

    ScanChanges changes;
    for (const SeenWindow& seen : before) {
        const auto found = later.find(seen.window);
        if (found == later.end() || found->second->className != seen.className) {
            changes.gone.push_back(seen.window);
        }
    }
    for (const SeenWindow& seen : now) {
        const auto found = earlier.find(seen.window);
        if (found == earlier.end() || found->second->className != seen.className) {
            changes.appeared.push_back(seen);
        } else if (found->second->title != seen.title) {
            changes.retitled.push_back(seen);
        }
    }
    return changes;
}

} // namespace kestrelite::winehelper
