#include "sources/ID3.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "sources/ByteFile.h"

namespace kestrelite {
namespace {

// A version-1 tag is the last 128 bytes of a file; a shorter file has no tags at all.
constexpr std::int64_t kVersion1Size = 128;

// Frame ids count only where they begin within the tag's first 32767 bytes.
constexpr std::int64_t kLastFramePosition = 32767;

// Every byte a frame read can reach: an id beginning at 32767, then at most 15 + 250 (COMM) or 11 + 254 bytes
// (text frames). Only this much of a tag is read, whatever size it claims.
constexpr std::int64_t kTagBytesUsed = kLastFramePosition + 15 + 255;

// Where a frame's fields lie, counted from the first byte of its id (1-based, as the id's position).
struct FrameLayout {
    int sizeByte;  // the low byte of the frame size
    int flagsByte; // the second flag byte (0x80 compressed, 0x40 encrypted); 0 when the version has none
    int textStart; // after the text-encoding byte
};

constexpr FrameLayout kVersion22{5, 0, 7};
constexpr FrameLayout kVersion23{7, 9, 11};

// Trailing blanks go first, then every zero byte: a field padded with zeros after blanks keeps those blanks.
std::string CleanVersion1Text(std::string_view raw) {
    std::string text(raw);
    while (!text.empty() && text.back() == ' ') {
        text.pop_back();
    }
    std::erase(text, '\0');
    return text;
}

std::string WithoutControlCharacters(std::string text) {
    std::erase_if(text, [](char c) { return static_cast<unsigned char>(c) < 32; });
    return text;
}

// The 1-based position of the id's first occurrence in the tag, or 0 when it does not begin within reach.
std::int64_t FramePosition(std::string_view tag, std::string_view id) {
    const std::size_t found = tag.find(id);
    if (found == std::string_view::npos || static_cast<std::int64_t>(found) + 1 > kLastFramePosition) {
        return 0;
    }
    return static_cast<std::int64_t>(found) + 1;
}

// The byte at a 1-based position of the tag; no value past its end.
std::optional<int> ByteAt(std::string_view tag, std::int64_t position) {
    if (position < 1 || static_cast<std::int64_t>(tag.size()) - (position - 1) < 1) {
        return std::nullopt;
    }
    return static_cast<unsigned char>(tag[static_cast<std::size_t>(position - 1)]);
}

// Up to count bytes from a 1-based position, cut at the tag's end.
std::string_view Piece(std::string_view tag, std::int64_t position, std::int64_t count) {
    const std::int64_t start = position - 1;
    if (start < 0 || count <= 0 || start >= static_cast<std::int64_t>(tag.size())) {
        return {};
    }
    return tag.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(count));
}

// A genre field that is a plain decimal number: its value (capped, since every large number has no name).
std::optional<std::int64_t> GenreNumber(std::string_view text) {
    if (text.empty() || !std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; })) {
        return std::nullopt;
    }
    std::int64_t value = 0;
    for (const char c : text) {
        value = std::min<std::int64_t>(value * 10 + (c - '0'), 1000);
    }
    return value;
}

} // namespace

bool ID3::ReadMP3(const std::string& path) {
    *this = ID3{};
    ReadMpegInfo(path);
    ReadTags(path);
    return true;
}

void ID3::ReadTags(const std::string& path) {
    std::optional<ByteFile> file = ByteFile::Open(path);
    if (file && file->Size() >= kVersion1Size) {
        ReadVersion1(*file);
        ReadVersion2(*file);
    }
    // A genre number becomes its name also when the version-2 tag ended the reading early.
    if (const std::optional<std::int64_t> number = GenreNumber(Genre)) {
        Genre = GenreName(*number);
    }
}

void ID3::ReadVersion1(ByteFile& file) {
    const std::string block = file.ReadAt(file.Size() - kVersion1Size, kVersion1Size);
    if (static_cast<std::int64_t>(block.size()) < kVersion1Size || block.compare(0, 3, "TAG") != 0) {
        return;
    }
    const std::string_view tag(block);
    Songname = CleanVersion1Text(tag.substr(3, 30)); // bytes 3-32: title
    Artist = CleanVersion1Text(tag.substr(33, 30));  // bytes 33-62: artist
    Album = CleanVersion1Text(tag.substr(63, 30));   // bytes 63-92: album
    Year = CleanVersion1Text(tag.substr(93, 4));     // bytes 93-96: year
    Comment = CleanVersion1Text(tag.substr(97, 30)); // bytes 97-126: comment (version 1.1: 28 + zero + track)
    Genre = std::to_string(static_cast<unsigned char>(tag[127])); // byte 127: genre number
    // Drops the track byte of a version 1.1 tag, and any other control character.
    if (!Comment.empty()) {
        Comment = WithoutControlCharacters(std::move(Comment));
    }
}

bool ID3::ReadVersion2(ByteFile& file) {
    const std::string header = file.ReadAt(0, 10);
    if (header.size() < 10) {
        return false;
    }
    const auto byte = [&header](std::size_t i) { return static_cast<unsigned char>(header[i]); };
    // byte 1: FA or FB here means the file opens with an MPEG audio frame (FF FA / FF FB); "D3" means "ID3"
    if (byte(1) == 0xFA || byte(1) == 0xFB || byte(1) != 'D' || byte(2) != '3') {
        return true;
    }
    const int version = byte(3); // byte 3: major version; byte 4 revision and byte 5 flags are not used
    // bytes 6-9: tag size, four 7-bit groups, most significant first
    const std::int64_t size =
        std::int64_t{byte(6) & 0x7F} << 21 | (byte(7) & 0x7F) << 14 | (byte(8) & 0x7F) << 7 | (byte(9) & 0x7F);
    if (size > file.Size()) {
        return false;
    }
    const std::string tagBytes = file.ReadAt(10, std::min(size, kTagBytesUsed));
    const std::string_view tag(tagBytes);
    if (tag.empty()) {
        return true;
    }
    if (version != 2 && version != 3) {
        return false;
    }
    const FrameLayout& layout = version == 2 ? kVersion22 : kVersion23;
    const struct {
        std::string* field;
        std::string_view id;
    } frames[] = {
        {&Songname, version == 2 ? "TT2" : "TIT2"}, {&Album, version == 2 ? "TAL" : "TALB"},
        {&Artist, version == 2 ? "TOA" : "TPE1"},   {&Year, version == 2 ? "TYE" : "TYER"},
        {&Genre, version == 2 ? "TCO" : "TCON"},    {&track, "TRCK"},
    };
    for (const auto& frame : frames) {
        const std::int64_t position = FramePosition(tag, frame.id);
        if (position == 0) {
            continue;
        }
        // Only the frame size's low byte is used, less the text-encoding byte; 0 there ends the reading.
        const std::optional<int> sizeByte = ByteAt(tag, position + layout.sizeByte);
        if (!sizeByte || *sizeByte == 0) {
            return false;
        }
        if (layout.flagsByte != 0) {
            const std::optional<int> flags = ByteAt(tag, position + layout.flagsByte);
            if (!flags) {
                return false;
            }
            if ((*flags & 0xC0) != 0) {
                continue;
            }
        }
        const std::string_view text = Piece(tag, position + layout.textStart, *sizeByte - 1);
        if (frame.field != &Genre) {
            if (!text.empty()) {
                *frame.field = std::string(text);
            }
        } else if (text.empty() || text.front() != '(') {
            Genre = std::string(text);
        } else if (const std::size_t close = text.find(')'); close != std::string_view::npos) {
            Genre = std::string(text.substr(close + 1));
        } else {
            // "(" without ")": not a genre reference; the text is kept as it is.
            Genre = std::string(text);
        }
    }
    // COMM is read with the version-3 layout in both versions: size low byte at +7, then flags, encoding,
    // a three-letter language and the zero that ends an empty description, so the text starts at +15.
    const std::int64_t comment = FramePosition(tag, "COMM");
    if (comment != 0) {
        const std::optional<int> sizeByte = ByteAt(tag, comment + 7);
        if (!sizeByte || *sizeByte < 5) {
            return false;
        }
        std::string text(Piece(tag, comment + 15, *sizeByte - 5));
        std::erase(text, '\0');
        Comment = std::move(text);
    }
    return true;
}

} // namespace kestrelite
