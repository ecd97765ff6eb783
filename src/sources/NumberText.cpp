#include "sources/NumberText.h"

#include <charconv>

namespace kestrelite {

std::string NumberText(double value) {
    char text[64];
    const auto [end, error] = std::to_chars(text, text + sizeof text, value, std::chars_format::general, 15);
    if (error != std::errc{}) {
        return {};
    }
    return std::string(text, end);
}

std::string TenthsText(std::uint64_t tenths) {
    std::string text = std::to_string(tenths / 10);
    if (tenths % 10 != 0) {
        text += "." + std::to_string(tenths % 10);
    }
    return text;
}

std::string MegabytesText(std::uint64_t kilobytes) {
    // Whole tenths of a megabyte and what is left over, in 1024ths of a tenth; no floating point, so no
    // binary fraction can tip a tie.
    const std::uint64_t tenths = kilobytes / 1024 * 10 + kilobytes % 1024 * 10 / 1024;
    const std::uint64_t left = kilobytes % 1024 * 10 % 1024;
    const bool up = left * 2 > 1024 || (left * 2 == 1024 && tenths % 2 == 1);
    return TenthsText(tenths + (up ? 1 : 0));
}

std::string VideoMemoryText(std::uint64_t bytes) {
    constexpr std::uint64_t Divisor = 1044032;
    // (bytes * 10 + Divisor / 2) / Divisor, split so that bytes * 10 cannot overflow
    const std::uint64_t tenths = bytes / Divisor * 10 + (bytes % Divisor * 10 + Divisor / 2) / Divisor;
    return TenthsText(tenths);
}

std::optional<double> NumberFromText(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

} // namespace kestrelite
