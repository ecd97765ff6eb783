#include "sources/ID3.h"

#include <algorithm>
#include <optional>
#include <string_view>

#include "core/ByteReader.h"
#include "core/Codepages.h"
#include "sources/ByteFile.h"
#include "sources/ID3Version24.h"
#include "sources/TagText.h"

namespace kestrelite {
namespace {

// A version-1 tag is the last 128 bytes of a file; a shorter file has no tags at all.
constexpr std::int64_t Version1Size = 128;

// Frame ids count only where they begin within the tag's first 32767 bytes.
constexpr std::int64_t LastFramePosition = 32767;

// Every byte a frame read can reach: an id beginning at 32767, then at most 15 + 250 (COMM) or 11 + 254 bytes
// (text frames). Only this much of a tag is read, whatever size it claims (up to 256 MiB), so the tags cost
// two small reads at the file's ends however large the file is.
constexpr std::int64_t TagBytesUsed = LastFramePosition + 15 + 255;

// The widths of the header fields before a frame's text: id, size (only its last, low byte is used) and flags.
// They are used for every id searched, TRCK's four letters in version 2.2 included.
struct FrameLayout {
    int idBytes;
    int sizeBytes;
    int flagBytes; // 0 when the version has none
};

constexpr FrameLayout Version22{3, 3, 0};
constexpr FrameLayout Version23{4, 4, 2};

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
    if (found == std::string_view::npos || static_cast<std::int64_t>(found) + 1 > LastFramePosition) {
        return 0;
    }
    return static_cast<std::int64_t>(found) + 1;
}

// A reader at a 1-based position of the tag (failed where the position lies outside it).
ByteReader ReaderAt(std::string_view tag, std::int64_t position) {
    return ByteReader(tag).At(position - 1);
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
    if (file && file->Size() >= Version1Size) {
        ReadVersion1(*file);
        ReadVersion2(*file);
    }
    // A genre number becomes its name also when the version-2 tag ended the reading early.
    if (const std::optional<std::int64_t> number = GenreNumber(Genre)) {
        Genre = GenreName(*number);
    }
}

void ID3::ReadVersion1(ByteFile& file) {
    const std::string block = file.ReadAt(file.Size() - Version1Size, Version1Size);
    ByteReader reader(block);
    const std::string_view marker = reader.Take(3);   // bytes 0-2: "TAG"
    const std::string_view title = reader.Take(30);   // bytes 3-32: title
    const std::string_view artist = reader.Take(30);  // bytes 33-62: artist
    const std::string_view album = reader.Take(30);   // bytes 63-92: album
    const std::string_view year = reader.Take(4);     // bytes 93-96: year
    const std::string_view comment = reader.Take(30); // bytes 97-126: comment (version 1.1: 28 + zero + track)
    const std::uint8_t genre = reader.U8();           // byte 127: genre number
    if (!reader.Ok() || marker != "TAG") {
        return;
    }
    Songname = CleanVersion1Text(title);
    Artist = CleanVersion1Text(artist);
    Album = CleanVersion1Text(album);
    Year = CleanVersion1Text(year);
    Comment = CleanVersion1Text(comment);
    Genre = std::to_string(genre);
    // Drops the track byte of a version 1.1 tag, and any other control character.
    if (!Comment.empty()) {
        Comment = WithoutControlCharacters(std::move(Comment));
    }
    // Version 1 has no encoding byte: its texts are ISO-8859-1.
    for (std::string* field : {&Songname, &Artist, &Album, &Year, &Comment}) {
        *field = Utf8FromLatin1(*field);
    }
}

bool ID3::ReadVersion2(ByteFile& file) {
    const std::string header = file.ReadAt(0, 10);
    ByteReader reader(header);
    reader.U8();                             // byte 0: "I", not checked
    const std::uint8_t second = reader.U8(); // byte 1: "D"; FA or FB means the file opens with an MPEG audio frame
    const std::uint8_t third = reader.U8();  // byte 2: "3"
    const int version = reader.U8();         // byte 3: major version
    reader.Skip(1);                          // byte 4: revision, not used
    const std::uint8_t flags = reader.U8();  // byte 5: flags, used in version 2.4 only
    // bytes 6-9: tag size, four 7-bit groups, most significant first
    std::int64_t size = 0;
    for (int i = 0; i < 4; ++i) {
        size = size << 7 | (reader.U8() & 0x7F);
    }
    if (!reader.Ok()) {
        return false;
    }
    if (second == 0xFA || second == 0xFB || second != 'D' || third != '3') {
        return true;
    }
    if (size > file.Size()) {
        return false;
    }
    if (version == 4) {
        TakeVersion24(ReadVersion24(file, flags, std::min(size, file.Size() - 10)));
        return true;
    }
    const std::string tagBytes = file.ReadAt(10, std::min(size, TagBytesUsed));
    const std::string_view tag(tagBytes);
    if (tag.empty()) {
        return true;
    }
    if (version != 2 && version != 3) {
        return false;
    }
    const FrameLayout& layout = version == 2 ? Version22 : Version23;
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
        ByteReader fields = ReaderAt(tag, position);
        fields.Skip(layout.idBytes + layout.sizeBytes - 1);
        // Only the frame size's low byte is used, less the text-encoding byte; 0 there ends the reading.
        const std::uint8_t sizeByte = fields.U8();
        if (!fields.Ok() || sizeByte == 0) {
            return false;
        }
        if (layout.flagBytes != 0) {
            fields.Skip(layout.flagBytes - 1);
            const std::uint8_t flags = fields.U8(); // the last flag byte: 0x80 compressed, 0x40 encrypted
            if (!fields.Ok()) {
                return false;
            }
            if ((flags & 0xC0) != 0) {
                continue;
            }
        }
        const std::uint8_t encoding = fields.U8();
        // The text is cut at the tag's end.
        const std::string text = TagText(encoding, fields.TakeUpTo(sizeByte - 1));
        if (frame.field != &Genre) {
            if (!text.empty()) {
                *frame.field = text;
            }
        } else if (text.empty() || text.front() != '(') {
            Genre = text;
        } else if (const std::size_t close = text.find(')'); close != std::string::npos) {
            Genre = text.substr(close + 1);
        } else {
            // "(" without ")": not a genre reference; the text is kept as it is.
            Genre = text;
        }
    }
    // COMM is read with the version-3 layout in both versions: id, size, flags, then an encoding byte, a
    // three-letter language and the zero that ends an empty description before the text.
    const std::int64_t comment = FramePosition(tag, "COMM");
    if (comment != 0) {
        ByteReader fields = ReaderAt(tag, comment);
        fields.Skip(4 + 3);                        // the id and the size's high bytes
        const std::uint8_t sizeByte = fields.U8(); // the size's low byte
        if (!fields.Ok() || sizeByte < 5) {
            return false;
        }
        fields.Skip(2); // flags
        const std::uint8_t encoding = fields.U8();
        fields.Skip(3); // language
        Comment = CommentText(encoding, fields.TakeUpTo(sizeByte - 4));
    }
    return true;
}

void ID3::TakeVersion24(const Version24Texts& texts) {
    // Unlike versions 2.2 and 2.3, an empty frame gives nothing here, genre and comment included.
    const struct {
        std::string* field;
        const std::string& text;
    } fields[] = {
        {&Songname, texts.title}, {&Artist, texts.artist}, {&Album, texts.album},     {&Year, texts.year},
        {&Genre, texts.genre},    {&track, texts.track},   {&Comment, texts.comment},
    };
    for (const auto& [field, text] : fields) {
        if (!text.empty()) {
            *field = text;
        }
    }
}

} // namespace kestrelite
