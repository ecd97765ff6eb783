/*
 * Turns hosts-file text into a map from lowercase names to addresses, parses strict dotted-decimal
 * IPv4, and answers lookups that need no resolver. ParseHostsFile splits the text into lines,
 * strips each comment, splits the rest on blanks, and keeps only lines whose first field passes
 * ParseDottedDecimal. AnswerLocally tries a literal address first, then the table, then the fixed
 * names.
 */
#include "platform/socket/HostsTable.h"

#include <algorithm>
#include <vector>

namespace kestrelite {
namespace {

constexpr std::uint32_t Localhost = 0x7F000001; // 127.0.0.1

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v';
}

std::string LowerCase(std::string_view text) {
    std::string lower(text);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return lower;
}

// The blank-separated fields of line, in order.
std::vector<std::string_view> Fields(std::string_view line) {
    std::vector<std::string_view> fields;
    std::size_t pos = 0;
    while (pos < line.size()) {
        while (pos < line.size() && IsBlank(line[pos])) {
            ++pos;
        }
        const std::size_t start = pos;
        while (pos < line.size() && !IsBlank(line[pos])) {
            ++pos;
        }
        if (pos > start) {
            fields.push_back(line.substr(start, pos - start));
        }
    }
    return fields;
}

} // namespace

HostsTable ParseHostsFile(std::string_view text) {
    HostsTable table;
    while (!text.empty()) {
        // When no newline is found, npos becomes text.size(), so the last line is read even
        // without a trailing newline.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        line = line.substr(0, std::min(line.find('#'), line.size()));
        const std::vector<std::string_view> fields = Fields(line);
        const std::optional<std::uint32_t> address = fields.empty() ? std::nullopt : ParseDottedDecimal(fields[0]);
        if (!address) {
            continue;
        }
        for (std::size_t i = 1; i < fields.size(); ++i) {
            HostAddresses& addresses = table[LowerCase(fields[i])];
            // A name listed twice with the same address keeps one copy, in the order it first
            // appeared.
            if (std::find(addresses.begin(), addresses.end(), *address) == addresses.end()) {
                addresses.push_back(*address);
            }
        }
    }
    return table;
}

std::optional<std::uint32_t> ParseDottedDecimal(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            if (text.empty() || text.front() != '.') {
                return std::nullopt;
            }
            text.remove_prefix(1);
        }
        std::size_t digits = 0;
        std::uint32_t value = 0;
        // Reading up to a fourth digit lets the check below reject "1234" as too long instead of
        // stopping after "123".
        while (digits < text.size() && digits < 4 && text[digits] >= '0' && text[digits] <= '9') {
            value = value * 10 + static_cast<std::uint32_t>(text[digits] - '0');
            ++digits;
        }
        // For example, "256" fails the range check, and "010" fails the leading-zero check, while
        // a lone "0" passes.
        if (digits == 0 || digits > 3 || value > 255 || (digits > 1 && text.front() == '0')) {
            return std::nullopt;
        }
        address = address << 8 | value;
        text.remove_prefix(digits);
    }
    if (!text.empty()) {
        return std::nullopt;
    }
    return address;
}

std::optional<HostAddresses> AnswerLocally(std::string_view name, const HostsTable& hosts) {
    if (const std::optional<std::uint32_t> address = ParseDottedDecimal(name)) {
        return HostAddresses{*address};
    }
    if (!name.empty() && name.back() == '.') {
        name.remove_suffix(1);
    }
    const std::string key = LowerCase(name);
    // A hosts entry wins over the built-in answers below, including the one for localhost.
    if (const auto listed = hosts.find(key); listed != hosts.end()) {
        return listed->second;
    }
    if (key == "localhost") {
        return HostAddresses{Localhost};
    }
    constexpr std::string_view Invalid = ".invalid";
    // The size check needs at least one character before ".invalid". For example, "a.invalid" (9
    // characters) matches, while ".invalid" alone does not.
    if (key == Invalid.substr(1) || (key.size() > Invalid.size() && key.ends_with(Invalid))) {
        return HostAddresses{};
    }
    return std::nullopt;
}

} // namespace kestrelite
