#include "sources/ID3Version24.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <vector>

#include "core/ByteReader.h"
#include "sources/ByteFile.h"
#include "sources/TagText.h"

namespace kestrelite {
namespace {

constexpr std::int64_t TagHeaderSize = 10;
constexpr std::int64_t FrameHeaderSize = 10;

// Real tags hold a few dozen frames; a hostile one could claim millions of tiny ones. Each costs one small read.
constexpr int MostFramesWalked = 256;
// The bytes read of one wanted frame; longer texts are cut, as no profile shows more.
constexpr std::int64_t MostFrameBytesRead = 4096;

// Tag header flags.
constexpr std::uint8_t TagUnsynchronised = 0x80;
constexpr std::uint8_t TagHasExtendedHeader = 0x40;

// The second flag byte of a frame header.
constexpr std::uint8_t FrameGrouped = 0x40;
constexpr std::uint8_t FrameCompressed = 0x08;
constexpr std::uint8_t FrameEncrypted = 0x04;
constexpr std::uint8_t FrameUnsynchronised = 0x02;
constexpr std::uint8_t FrameHasDataLength = 0x01;

// Four 7-bit groups, most significant first; no value when a byte has its top bit set.
std::optional<std::int64_t> SyncSafe(ByteReader& reader) {
    std::int64_t value = 0;
    for (int i = 0; i < 4; ++i) {
        const std::uint8_t byte = reader.U8();
        if ((byte & 0x80) != 0) {
            return std::nullopt;
        }
        value = value << 7 | byte;
    }
    return reader.Ok() ? std::optional<std::int64_t>(value) : std::nullopt;
}

bool IsFrameId(std::string_view id) {
    return id.size() == 4 &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'); });
}

// Undoes unsynchronisation: every FF 00 was an FF.
std::string Resynchronised(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        if (bytes[i] == '\xFF' && i + 1 < bytes.size() && bytes[i + 1] == '\0') {
            ++i;
        }
    }
    return out;
}

std::string JoinedNonEmpty(const std::vector<std::string>& values) {
    std::string joined;
    for (const std::string& value : values) {
        if (!value.empty()) {
            joined += joined.empty() ? "" : ", ";
            joined += value;
        }
    }
    return joined;
}

// A genre value: "(n)" alone becomes the number n, "(n)Text" the text; a number or a name stays as it is.
std::string GenreValue(const std::string& value) {
    const std::size_t close = value.find(')');
    if (value.empty() || value.front() != '(' || close == std::string::npos) {
        return value;
    }
    const std::string after = value.substr(close + 1);
    return after.empty() ? value.substr(1, close - 1) : after;
}

// The frame's texts, by their id; null for frames that are not read.
std::string* FieldFor(Version24Texts& texts, std::string_view id) {
    if (id == "TIT2") {
        return &texts.title;
    }
    if (id == "TPE1") {
        return &texts.artist;
    }
    if (id == "TALB") {
        return &texts.album;
    }
    if (id == "TDRC") {
        return &texts.year;
    }
    if (id == "TCON") {
        return &texts.genre;
    }
    if (id == "TRCK") {
        return &texts.track;
    }
    return nullptr;
}

// Where the comment taken so far came from.
enum class CommentSource { None, Described, Undescribed };

// Takes a frame's content (after its extra header bytes, unsynchronisation undone) into the texts.
void TakeFrame(Version24Texts& texts, std::string_view id, std::string_view content, CommentSource& comment) {
    ByteReader reader(content);
    const std::uint8_t encoding = reader.U8();
    if (id == "COMM") {
        reader.Skip(3); // language
        const std::vector<std::string> parts = TagTextValues(encoding, reader.TakeUpTo(reader.Left()));
        const bool described = !parts.empty() && !parts[0].empty();
        // A comment without a description is the one players show; described ones (other programs' notes)
        // only count while there is nothing better.
        const bool better = comment == CommentSource::None || (comment == CommentSource::Described && !described);
        if (reader.Ok() && better) {
            texts.comment = parts.size() > 1 ? parts[1] : "";
            comment = described ? CommentSource::Described : CommentSource::Undescribed;
        }
        return;
    }
    std::string* field = FieldFor(texts, id);
    if (field == nullptr || !field->empty() || !reader.Ok()) {
        return;
    }
    const std::vector<std::string> values = TagTextValues(encoding, reader.TakeUpTo(reader.Left()));
    if (field == &texts.genre) {
        *field = values.empty() ? "" : GenreValue(values.front());
    } else {
        *field = JoinedNonEmpty(values);
    }
}

} // namespace

Version24Texts ReadVersion24(ByteFile& file, std::uint8_t headerFlags, std::int64_t size) {
    Version24Texts texts;
    const std::int64_t end = TagHeaderSize + size;
    std::int64_t at = TagHeaderSize;
    if ((headerFlags & TagHasExtendedHeader) != 0) {
        // The extended header's size counts its own four bytes.
        const std::string sizeBytes = file.ReadAt(at, 4);
        ByteReader reader(sizeBytes);
        const std::optional<std::int64_t> extended = SyncSafe(reader);
        if (!extended || *extended < 4) {
            return texts;
        }
        at += *extended;
    }
    CommentSource comment = CommentSource::None;
    for (int walked = 0; walked < MostFramesWalked && end - at >= FrameHeaderSize; ++walked) {
        const std::string header = file.ReadAt(at, FrameHeaderSize);
        ByteReader reader(header);
        const std::string_view id = reader.Take(4);
        const std::optional<std::int64_t> frameSize = SyncSafe(reader);
        reader.Skip(1); // status flags
        const std::uint8_t format = reader.U8();
        // Padding (zero bytes), a damaged header or a frame reaching past the tag ends the list.
        if (!reader.Ok() || !IsFrameId(id) || !frameSize || *frameSize > end - at - FrameHeaderSize) {
            break;
        }
        const std::int64_t dataAt = at + FrameHeaderSize;
        at = dataAt + *frameSize;
        if ((FieldFor(texts, id) == nullptr && id != "COMM") || (format & (FrameCompressed | FrameEncrypted)) != 0) {
            continue;
        }
        const std::string data = file.ReadAt(dataAt, std::min(*frameSize, MostFrameBytesRead));
        ByteReader body(data);
        body.Skip((format & FrameGrouped) != 0 ? 1 : 0);       // group id
        body.Skip((format & FrameHasDataLength) != 0 ? 4 : 0); // the data's length before unsynchronisation
        const std::string_view content = body.TakeUpTo(body.Left());
        if (!body.Ok()) {
            continue;
        }
        const bool unsynchronised = ((headerFlags & TagUnsynchronised) | (format & FrameUnsynchronised)) != 0;
        TakeFrame(texts, id, unsynchronised ? Resynchronised(content) : std::string(content), comment);
    }
    return texts;
}

} // namespace kestrelite
