/*
 * Builds and reads the big-endian byte strings of the binary protocol. The two-byte encoders check
 * that each byte lies in 0..255 and throw BinaryError rather than wrap, while FindTlv and
 * TripleToNumber return empty or zero on short input. The two text parsers turn blank-separated
 * numbers into bytes, one item per byte.
 */
#include "core/Bytes.h"

#include <vector>

#include "core/Split.h"

namespace kestrelite {
namespace {

Bytes TwoBytes(std::int64_t high, std::int64_t low, std::int64_t value) {
    // The value itself is passed only for the error message.
    if (high < 0 || high > 255 || low < 0 || low > 255) {
        throw BinaryError("value " + std::to_string(value) + " does not fit in two bytes");
    }
    return Bytes{static_cast<char>(high), static_cast<char>(low)};
}

std::int64_t FloorDiv256(std::int64_t x) {
    // Rounds toward minus infinity: -1 gives -1, so the high byte is out of range and ShortToBytes
    // throws.
    return x >= 0 ? x / 256 : -((-x + 255) / 256);
}

// Reads digits of the given base; rejects empty text and values above 255.
std::uint8_t ParseByte(std::string_view item, int base, std::string_view whole) {
    if (item.empty()) {
        throw BinaryError("empty item in \"" + std::string(whole) + "\"");
    }
    unsigned value = 0;
    for (const char c : item) {
        int digit = -1;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (base == 16 && c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else if (base == 16 && c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        }
        if (digit < 0) {
            throw BinaryError("\"" + std::string(item) + "\" is not a number");
        }
        value = value * base + digit;
        // Checked after every digit, so the running value never grows far past 255.
        if (value > 255) {
            throw BinaryError("\"" + std::string(item) + "\" does not fit in a byte");
        }
    }
    return static_cast<std::uint8_t>(value);
}

} // namespace

Bytes WordToBytes(std::int32_t x) {
    // Truncating division: -1 gives a low part of -1, and 70000 gives a high part of 273; both
    // throw.
    return TwoBytes(x / 256, x % 256, x);
}

std::int32_t BytesToWord(std::string_view s) {
    if (s.size() < 2) {
        throw BinaryError("two bytes needed for a word, " + std::to_string(s.size()) + " given");
    }
    return static_cast<std::uint8_t>(s[0]) * 256 + static_cast<std::uint8_t>(s[1]);
}

Bytes ShortToBytes(std::int16_t x) {
    const std::int64_t high = FloorDiv256(x);
    return TwoBytes(high, x - high * 256, x);
}

Bytes LengthAndValue(std::string_view v) {
    const auto n = static_cast<std::int64_t>(v.size());
    // A value of 300 bytes gets the length bytes 01 2C; anything over 65535 bytes throws.
    return TwoBytes(n / 256, n % 256, n) + Bytes(v);
}

Bytes MakeTlv(std::int16_t type, std::string_view value) {
    return ShortToBytes(type) + LengthAndValue(value);
}

Bytes FindTlv(std::string_view s, std::int16_t type) {
    if (type < 0) {
        return {};
    }
    const Bytes key = ShortToBytes(type);
    const std::size_t at = s.find(key);
    if (at == std::string_view::npos) {
        return {};
    }
    const std::string_view rest = s.substr(at);
    // bytes 3-4 of rest: the value's length; fewer than two of them read as 0
    const std::uint32_t length = rest.size() >= 4 ? TripleToNumber(Bytes(1, '\0') + Bytes(rest.substr(2, 2))) : 0;
    // A match with nothing after its length yields empty; substr below cuts a length longer than
    // the data down to what is there.
    if (rest.size() <= 4) {
        return {};
    }
    return Bytes(rest.substr(4, length));
}

std::uint32_t TripleToNumber(std::string_view s) {
    if (s.size() < 3) {
        return 0;
    }
    return static_cast<std::uint8_t>(s[0]) * 65536u + static_cast<std::uint8_t>(s[1]) * 256u +
           static_cast<std::uint8_t>(s[2]);
}

Bytes HexToBytes(std::string_view text) {
    Bytes out;
    for (const std::string_view item : Split(text, " ")) {
        out.push_back(static_cast<char>(ParseByte(item, 16, text)));
    }
    return out;
}

Bytes NumbersToBytes(std::string_view text) {
    Bytes out;
    for (const std::string_view item : Split(text, " ")) {
        // Only a capital H marks hexadecimal; "H" on its own leaves an empty item, which throws.
        const bool hex = !item.empty() && item.front() == 'H';
        out.push_back(static_cast<char>(hex ? ParseByte(item.substr(1), 16, text) : ParseByte(item, 10, text)));
    }
    return out;
}

} // namespace kestrelite
