#pragma once

// The byte-string routines with which the program reads and writes binary protocol data.
// A byte string is std::string holding one byte per char; numbers inside are big-endian.
// Routines that cannot do their work throw BinaryError; the proxy's handlers turn it into a
// status text, the frame senders skip the step that failed.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

namespace kestrelite {

using Bytes = std::string;

class BinaryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

/// Two bytes, high then low, of 0..65535. Throws BinaryError for any other value.
Bytes WordToBytes(std::int32_t x);

/// byte 1 * 256 + byte 2 (0..65535); later bytes are ignored. Throws BinaryError on fewer than two bytes.
std::int32_t BytesToWord(std::string_view s);

/// Two bytes of 0..32767 (floor division, so a negative value throws BinaryError).
Bytes ShortToBytes(std::int16_t x);

/// The value preceded by its length in two bytes. Throws BinaryError when longer than 65535 bytes.
Bytes LengthAndValue(std::string_view v);

/// A TLV: type, length, value.
Bytes MakeTlv(std::int16_t type, std::string_view value);

/// The value of the first place where the two type bytes stand anywhere in s (a byte search, not a TLV
/// walk), cut to the bytes that exist; empty when they do not occur. Never throws.
Bytes FindTlv(std::string_view s, std::int16_t type);

/// byte 1 * 65536 + byte 2 * 256 + byte 3; 0 when s has fewer than three bytes.
std::uint32_t TripleToNumber(std::string_view s);

/// "2A 02 00" -> 2A 02 00: items split at single blanks, each a hexadecimal byte. Throws BinaryError on an
/// empty item, a non-hexadecimal item or a value above FF.
Bytes HexToBytes(std::string_view text);

/// "0 2 H2A" -> 00 02 2A: decimal items, or hexadecimal after a capital "H". Throws BinaryError on an empty
/// item, an item that is not a number or a value outside 0..255.
Bytes NumbersToBytes(std::string_view text);

} // namespace kestrelite
