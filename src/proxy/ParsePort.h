#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrelite {

/// Reads a TCP port from text: decimal digits for 1..65535, blanks around them allowed. Returns nullopt for
/// anything else (empty text, signs, other characters, 0, values above 65535).
std::optional<std::uint16_t> ParsePort(std::string_view text);

} // namespace kestrelite
