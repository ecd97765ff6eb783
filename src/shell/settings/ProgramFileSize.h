#pragma once

// The settings files the program writes are a few hundred bytes; one larger than this is not the program's own
// and is refused rather than read whole.

#include <cstddef>

namespace kestrelite {

inline constexpr std::size_t MaxProgramFileBytes = 1 << 20;

} // namespace kestrelite
