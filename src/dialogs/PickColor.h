#pragma once

#include <array>
#include <cstdint>

class QWidget;

namespace kestrelite {

/// Shows the colour dialog starting from `initial` (0x00BBGGRR) with the 16 custom colours of `custom`, which
/// the user may change (the caller keeps them). Returns the chosen colour, or -1 when the user cancels.
std::int32_t PickColor(QWidget* owner, std::int32_t initial, std::array<std::int32_t, 16>& custom);

} // namespace kestrelite
