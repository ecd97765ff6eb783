#pragma once

// Builders for the pieces of MP3 files that the tag and header tests put together byte by byte.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelite::test {

using namespace std::string_literals;

/// A field padded with zero bytes (or the given byte) to its width.
inline std::string Padded(std::string_view text, std::size_t width, char pad = '\0') {
    std::string field(text.substr(0, width));
    field.resize(width, pad);
    return field;
}

/// A 128-byte version-1 tag.
inline std::string Version1Tag(std::string_view title, std::string_view artist, std::string_view album,
                               std::string_view year, std::string_view comment, unsigned char genre, char pad = '\0') {
    return "TAG" + Padded(title, 30, pad) + Padded(artist, 30, pad) + Padded(album, 30, pad) + Padded(year, 4, pad) +
           Padded(comment, 30, pad) + std::string(1, static_cast<char>(genre));
}

/// A number as four 7-bit groups, most significant first.
inline std::string SyncSafe(std::uint32_t size) {
    return std::string{static_cast<char>(size >> 21 & 0x7F), static_cast<char>(size >> 14 & 0x7F),
                       static_cast<char>(size >> 7 & 0x7F), static_cast<char>(size & 0x7F)};
}

/// A version-2 tag header: "ID3", major version, revision 0, the flags, and the size as four 7-bit groups.
inline std::string Version2Header(int major, std::uint32_t size, unsigned char flags = 0) {
    return "ID3"s + static_cast<char>(major) + '\0' + static_cast<char>(flags) + SyncSafe(size);
}

/// A whole version-2 tag around the frames.
inline std::string Version2Tag(int major, std::string_view frames, unsigned char flags = 0) {
    return Version2Header(major, static_cast<std::uint32_t>(frames.size()), flags) + std::string(frames);
}

/// A version-2.4 frame: id, sync-safe size, status flags 0, the format flags and the content (encoding byte
/// included) as given.
inline std::string Frame24(std::string_view id, std::string_view content, unsigned char format = 0) {
    return std::string(id) + SyncSafe(static_cast<std::uint32_t>(content.size())) + '\0' + static_cast<char>(format) +
           std::string(content);
}

/// A version-2.3 text frame: id, four size bytes, two flag bytes, the encoding byte 0 and the text.
inline std::string Frame23(std::string_view id, std::string_view text, unsigned char flags = 0) {
    const std::uint32_t size = static_cast<std::uint32_t>(text.size()) + 1;
    return std::string(id) + static_cast<char>(size >> 24) + static_cast<char>(size >> 16 & 0xFF) +
           static_cast<char>(size >> 8 & 0xFF) + static_cast<char>(size & 0xFF) + '\0' + static_cast<char>(flags) +
           '\0' + std::string(text);
}

/// A version-2.2 text frame: three-letter id, three size bytes, the encoding byte 0 and the text.
inline std::string Frame22(std::string_view id, std::string_view text) {
    const std::uint32_t size = static_cast<std::uint32_t>(text.size()) + 1;
    return std::string(id) + static_cast<char>(size >> 16 & 0xFF) + static_cast<char>(size >> 8 & 0xFF) +
           static_cast<char>(size & 0xFF) + '\0' + std::string(text);
}

/// A version-2.3 COMM frame with an empty description: encoding, language "eng", the description's zero.
inline std::string Comm23(std::string_view text) {
    const std::uint32_t size = static_cast<std::uint32_t>(text.size()) + 5;
    return "COMM"s + static_cast<char>(size >> 24) + static_cast<char>(size >> 16 & 0xFF) +
           static_cast<char>(size >> 8 & 0xFF) + static_cast<char>(size & 0xFF) + '\0' + '\0' + '\0' + "eng" + '\0' +
           std::string(text);
}

/// A frame header FF FB (or FF FA) with the given third and fourth bytes, followed by zero bytes to make a
/// frame of the given length; with a frame count, a Xing header at offset 36.
inline std::string AudioFrame(unsigned char third, unsigned char fourth, std::size_t length, bool checksum = false,
                              std::int64_t xingFrames = -1) {
    std::string frame = "\xFF"s + (checksum ? '\xFA' : '\xFB') + static_cast<char>(third) + static_cast<char>(fourth);
    frame.resize(length, '\0');
    if (xingFrames >= 0 && length >= 48) {
        const auto count = static_cast<std::uint32_t>(xingFrames);
        frame.replace(36, 12,
                      "Xing\0\0\0\1"s + static_cast<char>(count >> 24) + static_cast<char>(count >> 16 & 0xFF) +
                          static_cast<char>(count >> 8 & 0xFF) + static_cast<char>(count & 0xFF));
    }
    return frame;
}

} // namespace kestrelite::test
