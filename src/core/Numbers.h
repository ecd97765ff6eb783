#pragma once

// Whole numbers as the program's files, the Wine helper's lines and the options' boxes write them. Every reader
// here is built on ParseUnsigned, the one that reads digits.

#include <cstdint>
#include <limits>
#include <optional>
#include <string_view>

namespace kestrelite {

/// An unsigned decimal number (digits only, at most 2^64 - 1); nothing for anything else.
std::optional<std::uint64_t> ParseUnsigned(std::string_view text);

/// A decimal number of 32 bits with an optional leading minus; nothing for anything else.
std::optional<std::int32_t> ParseSigned32(std::string_view text);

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

/// A TCP port: digits only, blanks (spaces, tabs) around them allowed, from 1 to 65535.
std::optional<std::uint16_t> ParsePort(std::string_view text);

} // namespace kestrelite
