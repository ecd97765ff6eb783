#include "profile/TextReplace.h"

namespace kestrelite {
namespace {

char LowerByte(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

} // namespace

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = LowerByte(c);
    }
    return lower;
}

std::size_t FindNoCase(std::string_view text, std::string_view lowerNeedle, std::size_t from) {
    if (lowerNeedle.empty()) {
        return from <= text.size() ? from : std::string_view::npos;
    }
    if (from > text.size() || text.size() - from < lowerNeedle.size()) {
        return std::string_view::npos;
    }
    const std::size_t last = text.size() - lowerNeedle.size();
    for (std::size_t i = from; i <= last; ++i) {
        std::size_t k = 0;
        while (k < lowerNeedle.size() && LowerByte(text[i + k]) == lowerNeedle[k]) {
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
    std::size_t at = text.find(token);
    if (at == std::string::npos) {
        return;
    }
    std::string out;
    out.reserve(text.size() + value.size());
    std::size_t start = 0;
    while (at != std::string::npos) {
        out.append(text, start, at - start);
        out.append(value);
        start = at + token.size();
        at = text.find(token, start);
    }
    out.append(text, start, std::string::npos);
    text.swap(out);
}

} // namespace kestrelite
