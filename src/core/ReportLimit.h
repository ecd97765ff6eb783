#pragma once

// Says whether a report about a key (a user id, say) is due: at most once per key per period, so a flood of the same
// event cannot fill the log.

#include <cstdint>
#include <unordered_map>

namespace kestrelite {

class ReportLimit {
public:
    explicit ReportLimit(std::int64_t periodMilliseconds) : period_(periodMilliseconds) {}

    /// True when key was never reported or its last report is at least a period old at nowMilliseconds (a
    /// clock that only moves forward); the report then counts as made now.
    bool Due(std::uint32_t key, std::int64_t nowMilliseconds) {
        const auto [last, first] = lastReport_.try_emplace(key, nowMilliseconds);
        if (first) {
            return true;
        }
        if (nowMilliseconds - last->second < period_) {
            return false;
        }
        last->second = nowMilliseconds;
        return true;
    }

private:
    std::int64_t period_;
    std::unordered_map<std::uint32_t, std::int64_t> lastReport_;
};

} // namespace kestrelite
