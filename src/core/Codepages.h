#pragma once

// The single-byte and 16-bit text encodings that reach the program from files, turned into UTF-8.

#include <string>
#include <string_view>

namespace kestrelite {

/// ISO-8859-1 bytes as UTF-8: each byte is the code point of the same number.
std::string Utf8FromLatin1(std::string_view bytes);

/// The code point of a Windows-1252 byte; the five bytes that code page leaves undefined (0x81, 0x8D, 0x8F,
/// 0x90, 0x9D) keep their own number.
char32_t Windows1252CodePoint(unsigned char byte);

/// Windows-1252 bytes as UTF-8.
std::string Utf8FromWindows1252(std::string_view bytes);

/// Bytes that are UTF-8 when they are well-formed UTF-8, else Windows-1252, as UTF-8.
std::string Utf8FromUtf8OrWindows1252(std::string_view bytes);

/// UTF-16 bytes as UTF-8. A leading byte order mark (FF FE little-endian, FE FF big-endian) sets the byte
/// order and is dropped; without one the order is bigEndian. A lone surrogate becomes U+FFFD, and an odd last
/// byte is dropped.
std::string Utf8FromUtf16(std::string_view bytes, bool bigEndian);

} // namespace kestrelite
