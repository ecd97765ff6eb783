#pragma once

// The plain-text pieces that the program's own files are made of: lines split at CR LF and whole numbers.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

namespace kestrelite {

/// The pieces of text between every CR LF pair, in order. A text without CR LF is one piece; a text ending
/// in CR LF gives an empty last piece. A lone CR or a lone LF is an ordinary character of its line.
std::vector<std::string_view> SplitAtCrLf(std::string_view text);

/// A whole decimal number: blanks (spaces, tabs) around it allowed, then an optional "+" or "-", then one or
/// more digits and nothing else. nullopt for any other text or a value outside the signed 64-bit range.
std::optional<std::int64_t> ParseWholeNumber(std::string_view text);

/// ParseWholeNumber narrowed to T; nullopt when the number does not fit in T.
template <typename T> std::optional<T> ParseInteger(std::string_view text) {
    const auto value = ParseWholeNumber(text);
    if (!value || *value < std::numeric_limits<T>::min() || *value > std::numeric_limits<T>::max()) {
        return std::nullopt;
    }
    return static_cast<T>(*value);
}

} // namespace kestrelite
