#pragma once

// A list of TCP ports as the user writes it in the options ("5190, 5191 5192") and as the program's files keep it.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelite {

/// The ports in text: items separated by commas, blanks (spaces, tabs) or both, each a port as ParsePort reads it
/// (1 to 65535); a port given twice counts once, in its first place. Text with no item is the empty list.
/// Nothing when any item is not a port.
std::optional<std::vector<std::uint16_t>> ParsePortList(std::string_view text);

/// The ports as ParsePortList reads them back: "5190, 5191"; empty for no port.
std::string PortListText(const std::vector<std::uint16_t>& ports);

} // namespace kestrelite
