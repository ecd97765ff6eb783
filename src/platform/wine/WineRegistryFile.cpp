#include "platform/wine/WineRegistryFile.h"

#include <algorithm>
#include <cstdint>

#include "core/AsciiCase.h"
#include "core/Utf8.h"
#include "platform/files/WholeFile.h"

namespace kestrelite {
namespace {

int DigitValue(char c, int base) {
    int value = base;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    return value < base ? value : -1;
}

// Up to maxDigits digits of the base at line[at], advancing at past them; 0 when there are none.
std::uint32_t ReadDigits(std::string_view line, std::size_t& at, int base, int maxDigits) {
    std::uint32_t value = 0;
    for (int i = 0; i < maxDigits && at < line.size(); ++i) {
        const int digit = DigitValue(line[at], base);
        if (digit < 0) {
            break;
        }
        value = value * static_cast<std::uint32_t>(base) + static_cast<std::uint32_t>(digit);
        ++at;
    }
    return value;
}

char16_t CEscape(char c) {
    switch (c) {
    case 'a':
        return 7;
    case 'b':
        return 8;
    case 't':
        return 9;
    case 'n':
        return 10;
    case 'v':
        return 11;
    case 'f':
        return 12;
    case 'r':
        return 13;
    case 'e':
        return 27;
    default:
        return static_cast<unsigned char>(c); // \\, \", \[, \] and any other character stand for themselves
    }
}

// The UTF-16 code units of an escaped string that starts at line[at] and ends before the first unescaped
// closer; at ends just past the closer. No value when the line ends first.
std::optional<std::u16string> ReadEscaped(std::string_view line, std::size_t& at, char closer) {
    std::u16string units;
    while (at < line.size()) {
        const char c = line[at];
        if (c == closer) {
            ++at;
            return units;
        }
        if (c != '\\') {
            // Wine writes plain ASCII, but a file edited by hand may hold UTF-8.
            const Utf8Char character = Utf8CharAt(line, at);
            at += character.length;
            const char32_t code = character.valid ? character.codePoint : U'\uFFFD';
            if (code >= 0x10000) {
                units.push_back(static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10)));
                units.push_back(static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF)));
            } else {
                units.push_back(static_cast<char16_t>(code));
            }
            continue;
        }
        if (++at == line.size()) {
            return std::nullopt;
        }
        const char escaped = line[at];
        if (escaped >= '0' && escaped <= '7') {
            units.push_back(static_cast<char16_t>(ReadDigits(line, at, 8, 3)));
        } else if (escaped == 'x' && at + 1 < line.size() && DigitValue(line[at + 1], 16) >= 0) {
            ++at;
            units.push_back(static_cast<char16_t>(ReadDigits(line, at, 16, 4)));
        } else {
            units.push_back(CEscape(escaped));
            ++at;
        }
    }
    return std::nullopt;
}

std::string Utf8Of(const std::u16string& units) {
    std::string out;
    for (std::size_t i = 0; i < units.size(); ++i) {
        char32_t code = units[i];
        if (code >= 0xD800 && code <= 0xDBFF && i + 1 < units.size() && units[i + 1] >= 0xDC00 &&
            units[i + 1] <= 0xDFFF) {
            code = 0x10000 + ((code - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(out, code);
    }
    return out;
}

// Whether a section header line names the key.
bool HeaderNames(std::string_view line, std::string_view keyPath) {
    std::size_t at = 1;
    const std::optional<std::u16string> key = ReadEscaped(line, at, ']');
    return key && SameIgnoringAsciiCase(Utf8Of(*key), keyPath);
}

enum class ValueLine { Other, String, NotAString };

// Reads a value line of the wanted name: its text when it holds a string.
ValueLine ReadValueLine(std::string_view line, std::string_view valueName, std::string& text) {
    std::size_t at = 1;
    if (line.front() == '@') {
        if (!valueName.empty()) {
            return ValueLine::Other;
        }
    } else {
        const std::optional<std::u16string> name = ReadEscaped(line, at, '"');
        if (!name || !SameIgnoringAsciiCase(Utf8Of(*name), valueName) || valueName.empty()) {
            return ValueLine::Other;
        }
    }
    if (at == line.size() || line[at] != '=') {
        return ValueLine::Other;
    }
    std::string_view data = line.substr(at + 1);
    constexpr std::string_view Expandable = "str(2):";
    if (data.substr(0, Expandable.size()) == Expandable) {
        data.remove_prefix(Expandable.size());
    }
    if (data.empty() || data.front() != '"') {
        return ValueLine::NotAString;
    }
    std::size_t dataAt = 1;
    const std::optional<std::u16string> units = ReadEscaped(data, dataAt, '"');
    if (!units) {
        return ValueLine::NotAString;
    }
    text = Utf8Of(units->substr(0, units->find(u'\0')));
    return ValueLine::String;
}

} // namespace

std::optional<std::string> FindWineRegString(std::string_view fileText, std::string_view keyPath,
                                             std::string_view valueName) {
    std::optional<std::string> found;
    bool inKey = false;
    while (!fileText.empty()) {
        const std::size_t end = std::min(fileText.find('\n'), fileText.size());
        std::string_view line = fileText.substr(0, end);
        fileText.remove_prefix(std::min(end + 1, fileText.size()));
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (line.empty()) {
            continue;
        }
        if (line.front() == '[') {
            inKey = HeaderNames(line, keyPath);
            continue;
        }
        if (!inKey || (line.front() != '@' && line.front() != '"')) {
            continue; // comments (;), options (#time=...), continued hex data
        }
        std::string text;
        switch (ReadValueLine(line, valueName, text)) {
        case ValueLine::Other:
            break;
        case ValueLine::String:
            found = std::move(text);
            break;
        case ValueLine::NotAString:
            found.reset();
            break;
        }
    }
    return found;
}

std::optional<std::string> ReadWineRegString(const std::filesystem::path& file, std::string_view keyPath,
                                             std::string_view valueName) {
    const FileRead read = ReadWholeFile(file, MaxWineRegistryBytes);
    if (read.status != FileRead::Status::Read) {
        return std::nullopt;
    }
    return FindWineRegString(read.content, keyPath, valueName);
}

} // namespace kestrelite
