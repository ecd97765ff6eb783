/*
 * Converts numbers to and from profile text with a decimal separator the caller gives. NumberText
 * lets to_chars write the digits and swaps the point; MegabytesText and VideoMemoryText work out
 * tenths in integer arithmetic and hand them to TenthsText, which leaves out a zero tenth.
 * NumberFromText turns the separator back into a point before from_chars reads it.
 */
#include "sources/NumberText.h"

#include <charconv>

namespace kestrelite {

std::string NumberText(double value, std::string_view decimalSeparator) {
    char text[64];
    // General format with precision 15 caps the significant digits and drops trailing zeros; a
    // conversion error gives empty text.
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    if (error != std::errc{}) {
        return {};
    }
    std::string written(text, end);
    // General format writes at most one point, so replacing the first is enough.
    if (const std::size_t point = written.find('.'); point != std::string::npos) {
        written.replace(point, 1, decimalSeparator);
    }
    return written;
}

std::string TenthsText(std::uint64_t tenths, std::string_view decimalSeparator) {
    std::string text = std::to_string(tenths / 10);
    // A zero tenth adds no separator: 5120 gives "512".
    if (tenths % 10 != 0) {
        text.append(decimalSeparator).append(std::to_string(tenths % 10));
    }
    return text;
}

std::string MegabytesText(std::uint64_t kilobytes, std::string_view decimalSeparator) {
    // Whole tenths of a megabyte and what is left over, in 1024ths of a tenth; no floating point, so no
    // binary fraction can tip a tie.
    const std::uint64_t tenths = kilobytes / 1024 * 10 + kilobytes % 1024 * 10 / 1024;
    // For 262400: 256 whole MiB and 256 KiB left give tenths 2560 + 2 = 2562, and left = 2560 %
    // 1024 = 512, an exact tie; 2562 is even, so it stays "256.2".
    const std::uint64_t left = kilobytes % 1024 * 10 % 1024;
    const bool up = left * 2 > 1024 || (left * 2 == 1024 && tenths % 2 == 1);
    return TenthsText(tenths + (up ? 1 : 0), decimalSeparator);
}

std::string VideoMemoryText(std::uint64_t bytes, std::string_view decimalSeparator) {
    constexpr std::uint64_t Divisor = 1044032;
    // (bytes * 10 + Divisor / 2) / Divisor, split so that bytes * 10 cannot overflow
    const std::uint64_t tenths = bytes / Divisor * 10 + (bytes % Divisor * 10 + Divisor / 2) / Divisor;
    return TenthsText(tenths, decimalSeparator);
}

std::optional<double> NumberFromText(std::string_view text, std::string_view decimalSeparator) {
    std::string plain(text);
    if (decimalSeparator != ".") {
        // A point is refused wherever the separator is something else, also an empty one, so "1.5"
        // gives no value with ",".
        if (plain.find('.') != std::string::npos) {
            return std::nullopt;
        }
        if (const std::size_t separator = plain.find(decimalSeparator);
            !decimalSeparator.empty() && separator != std::string::npos) {
            // Only the first separator becomes a point; a second one stays, from_chars stops at
            // it, and the whole-text check below fails.
            plain = plain.substr(0, separator) + '.' + plain.substr(separator + decimalSeparator.size());
        }
    }
    double value = 0;
    const auto [end, error] = std::from_chars(plain.data(), plain.data() + plain.size(), value);
    // A partial read fails: "12abc" stops before "abc", so no value; empty text gives none either.
    if (plain.empty() || error != std::errc{} || end != plain.data() + plain.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace kestrelite
