#pragma once

// Numbers as profiles show them: the shortest decimal form with at most 15 significant digits, "." as the
// decimal separator whatever the user's locale, no trailing zeros and no separator for whole numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

/// 256.2, 512, -5.5: at most 15 significant digits.
std::string NumberText(double value);

/// A number of tenths as text: 2562 gives "256.2", 5120 gives "512".
std::string TenthsText(std::uint64_t tenths);

/// Kilobytes as megabytes rounded to one decimal, a tie going to the even digit (262400 gives "256.2").
std::string MegabytesText(std::uint64_t kilobytes);

/// Video memory in bytes as the program has always shown it: the whole part of (bytes * 10 / 1044032 + 0.5),
/// in tenths (64 MiB gives "64.3").
std::string VideoMemoryText(std::uint64_t bytes);

/// A decimal number read back from text ("256.2", "512"); no value for anything else.
std::optional<double> NumberFromText(std::string_view text);

} // namespace kestrelite
