/*
 * Reads small system files whole and turns their text into values. ReadSystemFile loads a file up
 * to a cap and ReadSystemLine keeps its first trimmed line. The parsers split text with
 * ForEachLine and Trimmed into os-release variables, meminfo numbers or cpuinfo blocks, and the
 * number parsers reject partial matches.
 */
#include "platform/sysinfo/SystemTextFiles.h"

#include <charconv>
#include <fstream>
#include <limits>

#include "core/Numbers.h"

namespace kestrelite {
namespace {

// procfs files report a size of 0, so they are read to their end; this caps what is kept.
constexpr std::size_t MaxSystemFileBytes = 16 * 1024 * 1024;

std::string_view Trimmed(std::string_view text) {
    const std::size_t first = text.find_first_not_of(" \t\r\n");
    if (first == std::string_view::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(" \t\r\n") - first + 1);
}

// Calls f for each line of text, without its line end.
template <typename F> void ForEachLine(std::string_view text, F f) {
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        f(text.substr(0, end));
        // Text ending in "\n" yields no trailing empty line; a "\r" stays in the line, and callers
        // trim it.
        if (end == std::string_view::npos) {
            break;
        }
        text.remove_prefix(end + 1);
    }
}

std::string UnquotedOsReleaseValue(std::string_view value) {
    // Single-quoted values are taken literally, with no escapes.
    if (value.size() >= 2 && value.front() == '\'' && value.back() == '\'') {
        return std::string(value.substr(1, value.size() - 2));
    }
    if (value.size() < 2 || value.front() != '"' || value.back() != '"') {
        return std::string(value);
    }
    std::string out;
    const std::string_view inner = value.substr(1, value.size() - 2);
    for (std::size_t i = 0; i < inner.size(); ++i) {
        // A backslash is dropped and the character after it kept; a backslash in last place is
        // kept. Example: "a\"b" gives a"b.
        if (inner[i] == '\\' && i + 1 < inner.size()) {
            ++i;
        }
        out.push_back(inner[i]);
    }
    return out;
}

} // namespace

std::optional<std::string> ReadSystemFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string text;
    char block[16384];
    // gcount keeps the bytes of the short last read. The cap is checked after each append, so a
    // file over 16 MiB gives no value rather than a cut one.
    while (in) {
        in.read(block, sizeof block);
        text.append(block, static_cast<std::size_t>(in.gcount()));
        if (text.size() > MaxSystemFileBytes) {
            return std::nullopt;
        }
    }
    // End of file sets failbit, so only badbit marks a read error.
    if (in.bad()) {
        return std::nullopt;
    }
    return text;
}

std::optional<std::string> ReadSystemLine(const std::filesystem::path& file) {
    const std::optional<std::string> text = ReadSystemFile(file);
    if (!text) {
        return std::nullopt;
    }
    const std::string_view view(*text);
    return std::string(Trimmed(view.substr(0, view.find('\n'))));
}

std::optional<std::uint64_t> ParseUnsignedNumber(std::string_view text) {
    return ParseUnsigned(Trimmed(text));
}

std::optional<std::uint32_t> ParseHexNumber(std::string_view text) {
    text = Trimmed(text);
    // from_chars takes no "0x" prefix, so it is stripped; "0x" alone stays whole and then fails at
    // the "x". Values over 32 bits give no value.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    std::uint32_t value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, 16);
    if (text.empty() || error != std::errc{} || end != text.data() + text.size()) {
        return std::nullopt;
    }
    return value;
}

std::map<std::string, std::string> ParseOsRelease(std::string_view text) {
    std::map<std::string, std::string> variables;
    ForEachLine(text, [&variables](std::string_view line) {
        line = Trimmed(line);
        const std::size_t equals = line.find('=');
        // Blank lines, comments, lines without "=" and lines starting with "=" are skipped; a
        // later line of the same key replaces the earlier value.
        if (line.empty() || line.front() == '#' || equals == std::string_view::npos || equals == 0) {
            return;
        }
        variables[std::string(line.substr(0, equals))] = UnquotedOsReleaseValue(line.substr(equals + 1));
    });
    return variables;
}

std::map<std::string, std::uint64_t> ParseMemInfo(std::string_view text) {
    std::map<std::string, std::uint64_t> numbers;
    ForEachLine(text, [&numbers](std::string_view line) {
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return;
        }
        std::string_view value = Trimmed(line.substr(colon + 1));
        // Values without " kB", such as HugePages_Total, are kept as bare numbers; values that are
        // not numbers are dropped.
        if (value.size() > 3 && value.substr(value.size() - 3) == " kB") {
            value.remove_suffix(3);
        }
        if (const std::optional<std::uint64_t> number = ParseUnsignedNumber(value)) {
            numbers[std::string(Trimmed(line.substr(0, colon)))] = *number;
        }
    });
    return numbers;
}

std::vector<std::map<std::string, std::string>> ParseCpuInfo(std::string_view text) {
    std::vector<std::map<std::string, std::string>> blocks;
    // A block opens only at the first line with a colon after a blank line, so runs of blank lines
    // make no empty blocks; a repeated key keeps its last value.
    bool startNew = true;
    ForEachLine(text, [&](std::string_view line) {
        if (Trimmed(line).empty()) {
            startNew = true;
            return;
        }
        const std::size_t colon = line.find(':');
        if (colon == std::string_view::npos) {
            return;
        }
        if (startNew) {
            blocks.emplace_back();
            startNew = false;
        }
        blocks.back()[std::string(Trimmed(line.substr(0, colon)))] = std::string(Trimmed(line.substr(colon + 1)));
    });
    return blocks;
}

} // namespace kestrelite
