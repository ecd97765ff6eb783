/*
 * Reads a TCP port from text: spaces and tabs are trimmed from both ends, then the remaining
 * decimal digits are folded into a 32-bit value.
 */
#include "proxy/ParsePort.h"

namespace kestrelite {

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint32_t value = 0;
    for (const char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        value = value * 10 + static_cast<std::uint32_t>(c - '0');
        // This check runs after each digit, so no digit string can overflow the value: "65536"
        // fails at its last digit.
        if (value > 65535) {
            return std::nullopt;
        }
    }
    if (value == 0) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(value);
}

} // namespace kestrelite
