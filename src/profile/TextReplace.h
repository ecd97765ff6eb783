#pragma once

// Byte-wise text search and replacement shared by the profile builder and its decorations.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrelite {

/// The first position at or after from where needle (given in lower case) stands in text, ignoring the case
/// of A to Z; npos when it does not.
std::size_t FindNoCase(std::string_view text, std::string_view lowerNeedle, std::size_t from = 0);

/// Replaces every occurrence of token, scanning from the start; inserted text is not scanned again.
void ReplaceAll(std::string& text, std::string_view token, std::string_view value);

/// Removes every occurrence of token, scanning from the start.
inline void RemoveAll(std::string& text, std::string_view token) {
    ReplaceAll(text, token, {});
}

} // namespace kestrelite
