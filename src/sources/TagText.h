#pragma once

// The text of ID3 fields as UTF-8, from the encoding a version-2 frame names in its first byte.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelite {

/// A version-2 text frame's bytes (after the encoding byte) as UTF-8: encoding 0 ISO-8859-1, 1 UTF-16 with a
/// byte order mark (big-endian without one), 2 UTF-16 big-endian, 3 UTF-8 (read as Windows-1252 when it is not
/// well-formed UTF-8). An unknown encoding is read as 0. The zero characters that end UTF-16 texts are dropped;
/// a character cut at the frame's end is dropped too.
std::string TagText(std::uint8_t encoding, std::string_view bytes);

/// The values of a text that holds several, each ended by a zero character (two zero bytes, aligned, in UTF-16),
/// each as TagText gives it. A zero at the very end ends the last value and adds no empty one.
std::vector<std::string> TagTextValues(std::uint8_t encoding, std::string_view bytes);

/// The text of a comment frame's content, the part after encoding byte and language: the description, its
/// terminating zero (two zero bytes, aligned, in UTF-16) and the text. For encodings 0 and 3 the description is
/// taken to be empty, so the text is everything after the first byte; the text is given without zeros.
std::string CommentText(std::uint8_t encoding, std::string_view content);

} // namespace kestrelite
