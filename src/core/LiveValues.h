#pragma once

// The live values that profiles show: written by the player probe, the system readers and the quote
// drawer (some on the worker thread), read by the profile builder on the user-interface thread.
// Each value is replaced whole under one mutex, so a reader sees the old or the new text, never a mix.

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>

namespace kestrelite {

enum class LiveValue : std::size_t {
    PlayerStatus,
    SongTitle,
    SongLength,
    Id3Title,
    Id3Artist,
    Id3Album,
    Id3Comment,
    Id3Genre,
    OsName,
    ServicePack,
    CpuModel,
    CpuMaxSpeed,
    CpuSpeed,
    FreeMemory,
    TotalMemory,
    UsedMemory,
    VideoMemory,
    VideoName,
    MessengerVersion,
    CurrentQuote,
    Count
};

class LiveValues {
public:
    using Snapshot = std::array<std::string, static_cast<std::size_t>(LiveValue::Count)>;

    std::string Get(LiveValue which) const {
        std::lock_guard lock(mutex_);
        return values_[static_cast<std::size_t>(which)];
    }

    void Set(LiveValue which, std::string text) {
        std::lock_guard lock(mutex_);
        values_[static_cast<std::size_t>(which)].swap(text);
    }

    /// All values at once, under one lock: what one profile build reads.
    Snapshot All() const {
        std::lock_guard lock(mutex_);
        return values_;
    }

    /// Open IM windows (%amc), counted by the window hooks.
    std::atomic<std::int16_t> ImCount{0};

private:
    mutable std::mutex mutex_;
    Snapshot values_;
};

/// Reads a value of a snapshot by name.
inline const std::string& ValueOf(const LiveValues::Snapshot& all, LiveValue which) {
    return all[static_cast<std::size_t>(which)];
}

} // namespace kestrelite
