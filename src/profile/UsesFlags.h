#pragma once

// The program-wide flags that tell which values some profile needs. The worker thread reads them while the
// user-interface thread changes them, hence atomics.

#include <atomic>
#include <cstdint>

namespace kestrelite {

/// Each flag is 1 exactly when at least one slot of the profile table has the matching slot flag at 1.
struct UsesFlags {
    std::atomic<std::int16_t> UsesPlayer{0};   // PlayerFlag: the player is probed
    std::atomic<std::int16_t> UsesImCount{0};  // ImCountFlag: IM windows opening or closing refresh
    std::atomic<std::int16_t> UsesCpuSpeed{0}; // CpuSpeedFlag: refreshes re-read the processor's speed
    std::atomic<std::int16_t> UsesMemory{0};   // MemoryFlag: refreshes re-read the memory figures
};

} // namespace kestrelite
