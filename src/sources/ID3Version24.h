#pragma once

// The frames of an ID3 version-2.4 tag, found by walking the frame list: sync-safe sizes, per-frame and
// whole-tag unsynchronisation, data-length indicators and an extended header.

#include <cstdint>
#include <string>

namespace kestrelite {

class ByteFile;

/// The texts a version-2.4 tag gives, as UTF-8; empty where the tag has no such frame or an empty one.
struct Version24Texts {
    std::string title;   // TIT2
    std::string artist;  // TPE1, several values joined by ", "
    std::string album;   // TALB
    std::string year;    // TDRC
    std::string genre;   // TCON's first value: its text, or a genre number as digits
    std::string track;   // TRCK
    std::string comment; // the first COMM without a description, else the first COMM
};

/// Reads the frames of the version-2.4 tag at the file's start, whose header gave flags and size (size no larger
/// than the file). Stops, keeping what it has, at the first frame header that is not whole and valid. Reads at
/// most a fixed number of frame headers and a fixed number of bytes of each frame it uses.
Version24Texts ReadVersion24(ByteFile& file, std::uint8_t headerFlags, std::int64_t size);

} // namespace kestrelite
