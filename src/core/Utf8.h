#pragma once

// UTF-8 text as the program meets it on Linux: titles, tags, quotes and system values. Every function takes
// any bytes; a byte that does not belong to a well-formed UTF-8 character (a stray continuation byte, a cut or
// overlong sequence, a surrogate, a value above U+10FFFF) counts as one character of its own.

#include <cstddef>
#include <string>
#include <string_view>

namespace kestrelite {

/// Whether the whole text is well-formed UTF-8 (ASCII text is).
bool IsValidUtf8(std::string_view text);

/// One character of a text: its byte length (1 to 4) and code point, or, for a byte that is not part of a
/// well-formed character, length 1, valid false and the byte's value as codePoint.
struct Utf8Char {
    std::size_t length = 1;
    char32_t codePoint = 0;
    bool valid = false;
};

/// The character that begins at text[at]; at must lie inside text.
Utf8Char Utf8CharAt(std::string_view text, std::size_t at);

/// Appends the UTF-8 form of a code point (below U+110000, not a surrogate).
void AppendUtf8(std::string& out, char32_t codePoint);

/// The text cut to its first maxChars characters; never splits a character. ASCII text is cut as substr would.
std::string_view Utf8Prefix(std::string_view text, std::size_t maxChars);

/// The text in ASCII: every character outside ASCII becomes one HTML numeric character reference in decimal
/// ("é" gives "&#233;", U+1F600 gives "&#128512;"). A byte that is not part of a well-formed UTF-8 character is
/// taken as the Windows-1252 character of that byte (0xE9 gives "&#233;", 0x80 gives "&#8364;"), since such
/// text most likely comes from a file written on a Windows machine. ASCII text comes back unchanged.
std::string AsciiWithReferences(std::string_view text);

} // namespace kestrelite
