#include "profile/TextReplace.h"

#include "core/AsciiCase.h"

#include <cstring>

namespace kestrelite {
namespace {

// The first position at or after from where needle stands; npos when it does not. Short needles among many
// candidates for their first byte are the usual case here, so the rest is compared in place.
std::size_t FindBytes(std::string_view text, std::string_view needle, std::size_t from) {
    if (from > text.size() || text.size() - from < needle.size()) {
        return std::string_view::npos;
    }
    const std::size_t last = text.size() - needle.size();
    for (std::size_t i = from; i <= last; ++i) {
        const void* found = std::memchr(text.data() + i, needle[0], last - i + 1);
        if (found == nullptr) {
            return std::string_view::npos;
        }
        i = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        std::size_t k = 1;
        while (k < needle.size() && text[i + k] == needle[k]) {
            ++k;
        }
        if (k == needle.size()) {
            return i;
        }
    }
    return std::string_view::npos;
}

} // namespace

std::size_t FindNoCase(std::string_view text, std::string_view lowerNeedle, std::size_t from) {
    if (lowerNeedle.empty()) {
        return from <= text.size() ? from : std::string_view::npos;
    }
    if (from > text.size() || text.size() - from < lowerNeedle.size()) {
        return std::string_view::npos;
    }
    const std::size_t last = text.size() - lowerNeedle.size();
    const char first = lowerNeedle[0];
    const bool firstIsLetter = first >= 'a' && first <= 'z';
    for (std::size_t i = from; i <= last; ++i) {
        if (!firstIsLetter) {
            // A first byte without case can be looked for at memchr's speed.
            const void* found = std::memchr(text.data() + i, first, last - i + 1);
            if (found == nullptr) {
                return std::string_view::npos;
            }
            i = static_cast<std::size_t>(static_cast<const char*>(found) - text.data());
        }
        std::size_t k = 0;
        while (k < lowerNeedle.size() && LowerAscii(text[i + k]) == lowerNeedle[k]) {
            ++k;
        }
        if (k == lowerNeedle.size()) {
            return i;
        }
    }
    return std::string_view::npos;
}

void ReplaceAll(std::string& text, std::string_view token, std::string_view value) {
    if (token.empty()) {
        return;
    }
    std::size_t at = FindBytes(text, token, 0);
    if (at == std::string::npos) {
        return;
    }
    if (value.empty()) {
        // A removal only moves bytes down: done in place, without a second string.
        std::size_t write = at;
        std::size_t read = at + token.size();
        for (at = FindBytes(text, token, read); at != std::string::npos; at = FindBytes(text, token, read)) {
            std::memmove(text.data() + write, text.data() + read, at - read);
            write += at - read;
            read = at + token.size();
        }
        std::memmove(text.data() + write, text.data() + read, text.size() - read);
        text.resize(write + text.size() - read);
        return;
    }
    std::string out;
    out.reserve(text.size() + value.size());
    std::size_t start = 0;
    while (at != std::string::npos) {
        out.append(text, start, at - start);
        out.append(value);
        start = at + token.size();
        at = FindBytes(text, token, start);
    }
    out.append(text, start, std::string::npos);
    text.swap(out);
}

} // namespace kestrelite
