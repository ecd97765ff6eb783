#pragma once

// How the options dialog asks the user for a colour; the program uses PickColor, tests put their own.

#include <array>
#include <cstdint>
#include <functional>

class QWidget;

namespace kestrelite {

/// Takes the owner window, the initial colour (0x00BBGGRR) and the 16 custom colours, which it may change;
/// returns the chosen colour, or -1 when the user cancels.
using ColorPicker = std::function<std::int32_t(QWidget*, std::int32_t, std::array<std::int32_t, 16>&)>;

} // namespace kestrelite
