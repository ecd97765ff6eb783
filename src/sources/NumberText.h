#pragma once

// Numbers as profiles show them: the shortest decimal form with at most 15 significant digits, the user's decimal
// separator (given by the caller, who knows the user's number format), no trailing zeros and no separator for
// whole numbers.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

/// 256.2, 512, -5.5 (with "."; 256,2 with ","): at most 15 significant digits.
std::string NumberText(double value, std::string_view decimalSeparator);

/// A number of tenths as text: 2562 gives "256.2" (with "."), 5120 gives "512".
std::string TenthsText(std::uint64_t tenths, std::string_view decimalSeparator);

/// Kilobytes as megabytes rounded to one decimal, a tie going to the even digit (262400 gives "256.2" with ".").
std::string MegabytesText(std::uint64_t kilobytes, std::string_view decimalSeparator);

/// Video memory in bytes as the program has always shown it: the whole part of (bytes * 10 / 1044032 + 0.5),
/// in tenths (64 MiB gives "64.3" with ".").
std::string VideoMemoryText(std::uint64_t bytes, std::string_view decimalSeparator);

/// A decimal number read back from text written with the given separator ("256,2" with ","; "512"); no value
/// for anything else, also for a "." where the separator is another.
std::optional<double> NumberFromText(std::string_view text, std::string_view decimalSeparator);

} // namespace kestrelite
