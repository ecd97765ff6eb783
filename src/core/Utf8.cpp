/*
 * Decodes and encodes UTF-8 one character at a time. Utf8CharAt is the one decoder: IsValidUtf8,
 * Utf8Prefix and AsciiWithReferences all step through text by the length it gives. On a malformed
 * byte it gives a one-byte invalid step that carries the byte itself, so every caller advances by
 * at least one byte. AsciiWithReferences reads such a byte as Windows-1252.
 */
#include "core/Utf8.h"

#include <cstdint>

#include "core/Codepages.h"

namespace kestrelite {
namespace {

bool IsContinuation(unsigned char byte) {
    return (byte & 0xC0) == 0x80;
}

} // namespace

Utf8Char Utf8CharAt(std::string_view text, std::size_t at) {
    const auto byte = [&text](std::size_t i) { return static_cast<unsigned char>(text[i]); };
    // at must lie inside text; the lead byte is read without a bounds check.
    const unsigned char lead = byte(at);
    // The fallback is one byte with the byte's own value as codePoint, valid only when that byte
    // is ASCII.
    const Utf8Char single{1, lead, lead < 0x80};
    std::size_t length = 0;
    char32_t codePoint = 0;
    char32_t lowest = 0; // the smallest code point this length may hold; below it the form is overlong
    if (lead < 0x80) {
        return single;
    } else if ((lead & 0xE0) == 0xC0) {
        length = 2, codePoint = lead & 0x1F, lowest = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, codePoint = lead & 0x0F, lowest = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, codePoint = lead & 0x07, lowest = 0x10000;
    } else {
        // A continuation byte, or 0xF8 and above, cannot start a character.
        return single;
    }
    // Too few bytes remain for the length the lead byte announces, as with a character cut off at
    // the end.
    if (text.size() - at < length) {
        return single;
    }
    for (std::size_t k = 1; k < length; ++k) {
        if (!IsContinuation(byte(at + k))) {
            return single;
        }
        // Each continuation byte adds six bits: E2 82 AC gives 0x2, then 0x82, then 0x20AC.
        codePoint = codePoint << 6 | (byte(at + k) & 0x3F);
    }
    // Overlong forms (C0 80 for NUL), values above U+10FFFF and UTF-16 surrogates are refused, as
    // well-formed UTF-8 requires.
    if (codePoint < lowest || codePoint > 0x10FFFF || (codePoint >= 0xD800 && codePoint <= 0xDFFF)) {
        return single;
    }
    return {length, codePoint, true};
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t at = 0; at < text.size();) {
        const Utf8Char c = Utf8CharAt(text, at);
        if (!c.valid) {
            return false;
        }
        at += c.length;
    }
    return true;
}

void AppendUtf8(std::string& out, char32_t codePoint) {
    if (codePoint < 0x80) {
        out += static_cast<char>(codePoint);
    } else if (codePoint < 0x800) {
        // Two bytes cover U+0080 to U+07FF: U+00E9 gives C3 A9.
        out += static_cast<char>(0xC0 | codePoint >> 6);
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else if (codePoint < 0x10000) {
        out += static_cast<char>(0xE0 | codePoint >> 12);
        out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | codePoint >> 18);
        out += static_cast<char>(0x80 | (codePoint >> 12 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint >> 6 & 0x3F));
        out += static_cast<char>(0x80 | (codePoint & 0x3F));
    }
}

std::string_view Utf8Prefix(std::string_view text, std::size_t maxChars) {
    std::size_t at = 0;
    for (std::size_t chars = 0; chars < maxChars && at < text.size(); ++chars) {
        // Counts characters, not bytes, with an invalid byte counting as one character, so the cut
        // never falls inside a valid multi-byte character.
        at += Utf8CharAt(text, at).length;
    }
    return text.substr(0, at);
}

std::string AsciiWithReferences(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t at = 0; at < text.size();) {
        // Values are mostly ASCII: a run of it goes across whole.
        std::size_t run = at;
        while (run < text.size() && static_cast<unsigned char>(text[run]) < 0x80) {
            ++run;
        }
        out.append(text.substr(at, run - at));
        at = run;
        if (at == text.size()) {
            break;
        }
        const Utf8Char c = Utf8CharAt(text, at);
        at += c.length;
        // An invalid byte carries its own value in codePoint and is read as Windows-1252, so a
        // stray byte from text in that code page still gets a reference.
        const char32_t codePoint =
            c.valid ? c.codePoint : Windows1252CodePoint(static_cast<unsigned char>(c.codePoint));
        // Every non-ASCII character becomes a decimal reference: U+00E9 gives "&#233;".
        out.append("&#").append(std::to_string(static_cast<std::uint32_t>(codePoint))).append(";");
    }
    return out;
}

} // namespace kestrelite
