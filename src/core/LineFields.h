#pragma once

// The text fields of a line of the Wine helper's protocol (docs/wine-helper-protocol.md), as both ends read and
// write them: TAB-separated (core/Split.h), text escaped, numbers in decimal (core/Numbers.h). The program and
// the helper (a Win32 build) compile this same file, so the two ends cannot drift apart.

#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

/// The text with backslash, TAB, LF and CR written as \\, \t, \n and \r.
std::string EscapeField(std::string_view text);

/// The text of an escaped field; nothing when the field holds any other escape or ends in a lone backslash.
std::optional<std::string> UnescapeField(std::string_view field);

} // namespace kestrelite
