#pragma once

// Case folding of A to Z only: names in the program's files, Wine's registry and paths compare this way, never by
// the user's locale.

#include <string>
#include <string_view>

namespace kestrelite {

/// The byte with A to Z turned to a to z; other bytes stay.
constexpr char LowerAscii(char c) {
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

/// The text with A to Z turned to a to z; other bytes stay.
std::string LowerAscii(std::string_view text);

/// Whether the texts are the same but for the case of A to Z.
bool SameIgnoringAsciiCase(std::string_view a, std::string_view b);

} // namespace kestrelite
