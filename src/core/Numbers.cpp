/*
 * Each reader strips blanks and a sign as its format allows and hands the digits to ParseUnsigned.
 * Signed then applies the sign and checks the range of the signed type. ParseInteger and ParsePort
 * narrow the result further.
 */
#include "core/Numbers.h"

namespace kestrelite {
namespace {

std::string_view WithoutBlanks(std::string_view text) {
    const auto isBlank = [](char c) { return c == ' ' || c == '\t'; };
    while (!text.empty() && isBlank(text.front())) {
        text.remove_prefix(1);
    }
    while (!text.empty() && isBlank(text.back())) {
        text.remove_suffix(1);
    }
    return text;
}

// The number with its sign, when its magnitude is at most the highest value plus one for a negative number.
template <typename T> std::optional<T> Signed(bool negative, std::optional<std::uint64_t> magnitude) {
    const auto highest = static_cast<std::uint64_t>(std::numeric_limits<T>::max());
    // The magnitude may reach max + 1 only when the number is negative: for int32, "-2147483648"
    // is accepted and "2147483648" is refused.
    if (!magnitude || *magnitude > highest + (negative ? 1 : 0)) {
        return std::nullopt;
    }
    // That magnitude is min itself; it cannot be cast to T before negating, so min is returned
    // directly.
    if (negative && *magnitude == highest + 1) {
        return std::numeric_limits<T>::min();
    }
    const auto value = static_cast<T>(*magnitude);
    return negative ? static_cast<T>(-value) : value;
}

} // namespace

std::optional<std::uint64_t> ParseUnsigned(std::string_view text) {
    if (text.empty()) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') {
            return std::nullopt;
        }
        const auto digit = static_cast<std::uint64_t>(c - '0');
        // The test comes before multiplying: value * 10 + digit exceeds 2^64 - 1 exactly when
        // value > (max - digit) / 10 in integer division, so "18446744073709551615" is read and
        // "18446744073709551616" gives nullopt.
        if (value > (std::numeric_limits<std::uint64_t>::max() - digit) / 10) {
            return std::nullopt;
        }
        value = value * 10 + digit;
    }
    return value;
}

std::optional<std::int32_t> ParseSigned32(std::string_view text) {
    // No blanks and no '+' are accepted here, unlike ParseWholeNumber; "-" alone leaves empty
    // digits, which ParseUnsigned refuses.
    const bool negative = !text.empty() && text.front() == '-';
    return Signed<std::int32_t>(negative, ParseUnsigned(negative ? text.substr(1) : text));
}

std::optional<std::int64_t> ParseWholeNumber(std::string_view text) {
    text = WithoutBlanks(text);
    const bool signedText = !text.empty() && (text.front() == '+' || text.front() == '-');
    const bool negative = signedText && text.front() == '-';
    return Signed<std::int64_t>(negative, ParseUnsigned(signedText ? text.substr(1) : text));
}

std::optional<std::uint16_t> ParsePort(std::string_view text) {
    const std::optional<std::uint64_t> value = ParseUnsigned(WithoutBlanks(text));
    // 0 is refused as a port, and so is anything above 65535.
    if (!value || *value == 0 || *value > std::numeric_limits<std::uint16_t>::max()) {
        return std::nullopt;
    }
    return static_cast<std::uint16_t>(*value);
}

} // namespace kestrelite
