#pragma once

// The table of per-connection profile slots and the program-wide Uses... flags that summarise it.

#include <cstdint>
#include <string_view>
#include <vector>

#include "profile/ProfileSlot.h"
#include "profile/UsesFlags.h"

namespace kestrelite {

/// Slots indexed from 0 with 16-bit positions. Position 0 exists from the start and is never handed out;
/// the table grows by one at its end when positions 1 to the last are all taken, and never shrinks.
class ProfileTable {
public:
    /// A table holding one empty slot, position 0.
    ProfileTable();

    /// The position of the first slot (from 0) whose SockIndex is Index; a newly taken slot when none is.
    /// Throws std::length_error when the table would grow beyond 32767 positions.
    std::int16_t FindSlot(std::int16_t Index);

    /// Takes the first free slot from position 1 on for Index, growing the table when there is none; returns
    /// its position. Throws std::length_error when the table would grow beyond 32767 positions.
    std::int16_t AllocateSlot(std::int16_t Index);

    /// Frees the first slot from position 1 on that belongs to Index; does nothing when none does.
    void DropConnection(std::int16_t Index);

    /// Clears the slot at position and lowers each Uses... flag that no other slot still needs. A position
    /// outside the table is ignored.
    void ReleaseSlot(std::int16_t position);

    /// Sets the slot's flags and Resend from the tokens that the template holds (case-insensitively) and keeps
    /// the Uses... flags in step. A position outside the table is ignored.
    void ScanTokens(std::string_view Template, std::int16_t position);

    /// The number of positions, 0 to the last.
    std::int16_t Count() const { return static_cast<std::int16_t>(slots_.size()); }

    /// The slot at a position 0 <= position < Count().
    ProfileSlot& Slot(std::int16_t position) { return slots_.at(static_cast<std::size_t>(position)); }
    const ProfileSlot& Slot(std::int16_t position) const { return slots_.at(static_cast<std::size_t>(position)); }

    /// The program-wide flags; the worker thread may read them at any time.
    UsesFlags& Uses() { return uses_; }
    const UsesFlags& Uses() const { return uses_; }

private:
    bool OtherSlotHasFlag(std::int16_t position, std::int16_t ProfileSlot::*flag) const;
    void SetSlotFlag(std::int16_t position, std::int16_t ProfileSlot::*flag, std::atomic<std::int16_t>& uses,
                     bool present);

    std::vector<ProfileSlot> slots_;
    UsesFlags uses_;
};

} // namespace kestrelite
