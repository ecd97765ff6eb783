/*
 * Turns Latin-1, Windows-1252 and UTF-16 byte strings into UTF-8, code point by code point,
 * through AppendUtf8. Utf8FromUtf8OrWindows1252 first checks whether the input is valid UTF-8
 * already.
 */
#include "core/Codepages.h"

#include <array>

#include "core/Utf8.h"

namespace kestrelite {
namespace {

// Bytes 0x80 to 0x9F of Windows-1252; the rest of the page is ISO-8859-1.
constexpr std::array<char16_t, 32> Windows1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

} // namespace

std::string Utf8FromLatin1(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        AppendUtf8(out, static_cast<unsigned char>(byte));
    }
    return out;
}

char32_t Windows1252CodePoint(unsigned char byte) {
    // Only 0x80 to 0x9F are looked up in the table; every other byte is its own code point, as in
    // Latin-1.
    return byte >= 0x80 && byte <= 0x9F ? Windows1252High[byte - 0x80] : byte;
}

std::string Utf8FromWindows1252(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (const char byte : bytes) {
        AppendUtf8(out, Windows1252CodePoint(static_cast<unsigned char>(byte)));
    }
    return out;
}

std::string Utf8FromUtf8OrWindows1252(std::string_view bytes) {
    // All or nothing: one invalid sequence makes the whole text be read as Windows-1252.
    return IsValidUtf8(bytes) ? std::string(bytes) : Utf8FromWindows1252(bytes);
}

std::string Utf8FromUtf16(std::string_view bytes, bool bigEndian) {
    // A byte-order mark overrides the bigEndian argument and is dropped from the text.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
        bigEndian = false, bytes.remove_prefix(2);
    } else if (bytes.size() >= 2 && bytes[0] == '\xFE' && bytes[1] == '\xFF') {
        bigEndian = true, bytes.remove_prefix(2);
    }
    const auto unitAt = [&](std::size_t i) -> char16_t {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        return static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
    };
    std::string out;
    // An odd last byte is not part of any unit and is ignored.
    const std::size_t units = bytes.size() / 2;
    for (std::size_t i = 0; i < units; ++i) {
        const char16_t unit = unitAt(2 * i);
        if (unit >= 0xD800 && unit <= 0xDBFF && i + 1 < units) {
            const char16_t low = unitAt(2 * (i + 1));
            if (low >= 0xDC00 && low <= 0xDFFF) {
                // Example: the pair D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
                AppendUtf8(out, 0x10000 + (static_cast<char32_t>(unit - 0xD800) << 10) + (low - 0xDC00));
                ++i;
                continue;
            }
        }
        // A high surrogate without a low one after it, or a low surrogate on its own, becomes
        // U+FFFD.
        AppendUtf8(out, unit >= 0xD800 && unit <= 0xDFFF ? char32_t{0xFFFD} : char32_t{unit});
    }
    return out;
}

} // namespace kestrelite
