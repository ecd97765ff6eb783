/*
 * Keeps one ProfileSlot per proxied connection in a vector and keeps the shared Uses... atomics in
 * step with the slots' token flags. FindSlot and AllocateSlot hand out positions, ScanTokens sets
 * a slot's flags from its template, and ReleaseSlot or DropConnection clears them. Every flag
 * change goes through SetSlotFlag, which writes a Uses... atomic only when no other slot holds
 * that flag. As a result the atomic is 1 while any slot holds the flag, and the worker thread can
 * read it without a lock.
 */
#include "profile/ProfileTable.h"

#include <limits>
#include <stdexcept>
#include <string>

#include "core/AsciiCase.h"
#include "profile/TextReplace.h"

namespace kestrelite {
namespace {

bool HoldsAny(std::string_view lower, std::initializer_list<std::string_view> tokens) {
    for (const std::string_view token : tokens) {
        if (lower.find(token) != std::string_view::npos) {
            return true;
        }
    }
    return false;
}

} // namespace

ProfileTable::ProfileTable() : slots_(1) {}

// The search starts at position 0, whose SockIndex stays 0, so an Index of 0 always resolves to
// position 0.
std::int16_t ProfileTable::FindSlot(std::int16_t Index) {
    for (std::size_t position = 0; position < slots_.size(); ++position) {
        if (slots_[position].SockIndex == Index) {
            return static_cast<std::int16_t>(position);
        }
    }
    return AllocateSlot(Index);
}

std::int16_t ProfileTable::AllocateSlot(std::int16_t Index) {
    for (std::size_t position = 1; position < slots_.size(); ++position) {
        if (slots_[position].SockIndex == 0) {
            slots_[position].SockIndex = Index;
            return static_cast<std::int16_t>(position);
        }
    }
    // Positions and the count of positions are 16-bit: at most 32767 positions, 0 to 32766.
    if (slots_.size() >= static_cast<std::size_t>(std::numeric_limits<std::int16_t>::max())) {
        throw std::length_error("the profile table is full");
    }
    slots_.emplace_back().SockIndex = Index;
    return static_cast<std::int16_t>(slots_.size() - 1);
}

void ProfileTable::DropConnection(std::int16_t Index) {
    for (std::size_t position = 1; position < slots_.size(); ++position) {
        if (slots_[position].SockIndex == Index) {
            ReleaseSlot(static_cast<std::int16_t>(position));
            return;
        }
    }
}

void ProfileTable::ReleaseSlot(std::int16_t position) {
    if (position < 0 || static_cast<std::size_t>(position) >= slots_.size()) {
        return;
    }
    // The flags are cleared through SetSlotFlag before the slot is reset. If the slot were zeroed
    // first, every flag would already read 0, SetSlotFlag would return early, and the Uses...
    // atomics would stay raised.
    SetSlotFlag(position, &ProfileSlot::ImCountFlag, uses_.UsesImCount, false);
    SetSlotFlag(position, &ProfileSlot::PlayerFlag, uses_.UsesPlayer, false);
    SetSlotFlag(position, &ProfileSlot::CpuSpeedFlag, uses_.UsesCpuSpeed, false);
    SetSlotFlag(position, &ProfileSlot::MemoryFlag, uses_.UsesMemory, false);
    slots_[static_cast<std::size_t>(position)] = ProfileSlot{};
}

void ProfileTable::ScanTokens(std::string_view Template, std::int16_t position) {
    if (position < 0 || static_cast<std::size_t>(position) >= slots_.size()) {
        return;
    }
    // Scanning ignores case so that capitals still switch the values on, though the build leaves them.
    const std::string lower = LowerAscii(Template);
    // The tokens are prefixes. "%w" matches any player token, and "%c" matches "%c0" and also
    // every other token beginning "%c". For example, "Now %wt, up %up" sets PlayerFlag and Resend.
    SetSlotFlag(position, &ProfileSlot::PlayerFlag, uses_.UsesPlayer, HoldsAny(lower, {"%w"}));
    SetSlotFlag(position, &ProfileSlot::MemoryFlag, uses_.UsesMemory, HoldsAny(lower, {"%sum", "%stm", "%sfm"}));
    SetSlotFlag(position, &ProfileSlot::CpuSpeedFlag, uses_.UsesCpuSpeed, HoldsAny(lower, {"%scs"}));
    SetSlotFlag(position, &ProfileSlot::ImCountFlag, uses_.UsesImCount, HoldsAny(lower, {"%amc"}));
    // Memory figures alone do not make a profile worth re-sending.
    slots_[static_cast<std::size_t>(position)].Resend =
        HoldsAny(lower, {"%w", "%scs", "%amc", "%up", "%c", "%rq"}) ? 1 : 0;
}

bool ProfileTable::OtherSlotHasFlag(std::int16_t position, std::int16_t ProfileSlot::*flag) const {
    for (std::size_t other = 0; other < slots_.size(); ++other) {
        if (other != static_cast<std::size_t>(position) && slots_[other].*flag == 1) {
            return true;
        }
    }
    return false;
}

void ProfileTable::SetSlotFlag(std::int16_t position, std::int16_t ProfileSlot::*flag, std::atomic<std::int16_t>& uses,
                               bool present) {
    std::int16_t& slotFlag = slots_[static_cast<std::size_t>(position)].*flag;
    // Unchanged flags return here, so repeated scans of the same template never touch the atomics.
    if (present == (slotFlag == 1)) {
        return;
    }
    slotFlag = present ? 1 : 0;
    // Suppose slots 1 and 2 both hold PlayerFlag. Releasing slot 1 leaves UsesPlayer at 1 because
    // slot 2 still has the flag. Releasing slot 2 afterwards stores 0.
    if (!OtherSlotHasFlag(position, flag)) {
        uses.store(present ? 1 : 0);
    }
}

} // namespace kestrelite
