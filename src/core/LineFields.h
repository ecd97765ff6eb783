#pragma once

// The fields of a line of the Wine helper's protocol (docs/wine-helper-protocol.md), as both ends read and
// write them: TAB-separated, text escaped, numbers in decimal. The program and the helper (a Win32 build)
// compile this same file, so the two ends cannot drift apart.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelite {

/// The text with backslash, TAB, LF and CR written as \\, \t, \n and \r.
std::string EscapeField(std::string_view text);

/// The text of an escaped field; nothing when the field holds any other escape or ends in a lone backslash.
std::optional<std::string> UnescapeField(std::string_view field);

/// The fields of a line (given without its LF), split at every TAB; an empty line is one empty field.
std::vector<std::string_view> SplitFields(std::string_view line);

/// An unsigned decimal number (digits only, at most 2^64 - 1); nothing for anything else.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text);

/// A decimal number of 32 bits with an optional leading minus; nothing for anything else.
std::optional<std::int32_t> ParseSigned32(std::string_view text);

} // namespace kestrelite
