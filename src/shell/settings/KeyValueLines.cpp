/*
 * Splits text into LF-ended lines and hands each "key=value" pair to a callback. TrimmedBlanks
 * strips spaces and tabs from the key only; the value is passed as it stands.
 */
#include "shell/settings/KeyValueLines.h"

#include <algorithm>

namespace kestrelite {
namespace {

std::string_view TrimmedBlanks(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) {
        text.remove_prefix(1);
    }
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) {
        text.remove_suffix(1);
    }
    return text;
}

} // namespace

void ReadKeyValueLines(std::string_view text,
                       const std::function<void(std::string_view key, std::string_view value)>& take) {
    while (!text.empty()) {
        // With no LF left, find gives npos and min clamps end to the text size, so a last line
        // without LF is still read and the loop then ends.
        const std::size_t end = std::min(text.find('\n'), text.size());
        std::string_view line = text.substr(0, end);
        text.remove_prefix(std::min(end + 1, text.size()));
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos) {
            take(TrimmedBlanks(line.substr(0, equals)), line.substr(equals + 1));
        }
    }
}

} // namespace kestrelite
