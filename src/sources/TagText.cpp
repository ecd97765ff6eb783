#include "sources/TagText.h"

#include <algorithm>

#include "core/Codepages.h"
#include "core/Utf8.h"

namespace kestrelite {
namespace {

constexpr std::uint8_t Latin1 = 0;
constexpr std::uint8_t Utf16WithMark = 1;
constexpr std::uint8_t Utf16BigEndian = 2;
constexpr std::uint8_t Utf8 = 3;

bool IsUtf16(std::uint8_t encoding) {
    return encoding == Utf16WithMark || encoding == Utf16BigEndian;
}

// The bytes without a UTF-8 sequence that the frame's end cut short.
std::string_view WithoutCutCharacter(std::string_view bytes) {
    const std::size_t limit = std::min<std::size_t>(bytes.size(), 3);
    for (std::size_t back = 1; back <= limit; ++back) {
        const auto byte = static_cast<unsigned char>(bytes[bytes.size() - back]);
        if ((byte & 0xC0) != 0x80) {
            // A lead byte whose sequence would reach past the end: its character was cut.
            const std::size_t needs = (byte & 0xE0) == 0xC0   ? 2
                                      : (byte & 0xF0) == 0xE0 ? 3
                                      : (byte & 0xF8) == 0xF0 ? 4
                                                              : 1;
            return needs > back ? bytes.substr(0, bytes.size() - back) : bytes;
        }
    }
    return bytes;
}

} // namespace

std::string TagText(std::uint8_t encoding, std::string_view bytes) {
    if (IsUtf16(encoding)) {
        std::string text = Utf8FromUtf16(bytes, true);
        std::erase(text, '\0');
        return text;
    }
    if (encoding == Utf8) {
        // A text that is UTF-8 but for a character the frame's end cut short loses that character; any other
        // text that is not UTF-8 is read as Windows-1252 whole.
        const std::string_view whole = WithoutCutCharacter(bytes);
        return Utf8FromUtf8OrWindows1252(IsValidUtf8(whole) ? whole : bytes);
    }
    return Utf8FromLatin1(bytes);
}

std::vector<std::string> TagTextValues(std::uint8_t encoding, std::string_view bytes) {
    const std::string_view terminator = IsUtf16(encoding) ? std::string_view("\0\0", 2) : std::string_view("\0", 1);
    std::vector<std::string> values;
    std::size_t start = 0;
    for (std::size_t at = 0; at + terminator.size() <= bytes.size(); at += terminator.size()) {
        if (bytes.substr(at, terminator.size()) == terminator) {
            values.push_back(TagText(encoding, bytes.substr(start, at - start)));
            start = at + terminator.size();
        }
    }
    if (start < bytes.size()) {
        values.push_back(TagText(encoding, bytes.substr(start)));
    }
    return values;
}

std::string CommentText(std::uint8_t encoding, std::string_view content) {
    std::string text;
    if (IsUtf16(encoding)) {
        std::size_t end = 0;
        while (end + 1 < content.size() && !(content[end] == '\0' && content[end + 1] == '\0')) {
            end += 2;
        }
        text = TagText(encoding, end + 2 <= content.size() ? content.substr(end + 2) : std::string_view());
    } else {
        text = TagText(encoding, content.empty() ? content : content.substr(1));
    }
    std::erase(text, '\0');
    return text;
}

} // namespace kestrelite
