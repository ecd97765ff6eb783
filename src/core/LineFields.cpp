/*
 * EscapeField and UnescapeField are inverses, so UnescapeField(EscapeField(t)) gives back t.
 * Escaping removes every TAB, LF and CR from a field, so the field can cut neither the line nor
 * its fields.
 */
#include "core/LineFields.h"

namespace kestrelite {

std::string EscapeField(std::string_view text) {
    std::string escaped;
    escaped.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '\\':
            escaped += "\\\\";
            break;
        case '\t':
            escaped += "\\t";
            break;
        case '\n':
            escaped += "\\n";
            break;
        case '\r':
            escaped += "\\r";
            break;
        default:
            escaped += c;
        }
    }
    return escaped;
}

std::optional<std::string> UnescapeField(std::string_view field) {
    std::string text;
    text.reserve(field.size());
    for (std::size_t i = 0; i < field.size(); ++i) {
        if (field[i] != '\\') {
            text += field[i];
            continue;
        }
        // A backslash as the last byte has nothing to escape, so "a\" gives nullopt.
        if (++i == field.size()) {
            return std::nullopt;
        }
        switch (field[i]) {
        case '\\':
            text += '\\';
            break;
        case 't':
            text += '\t';
            break;
        case 'n':
            text += '\n';
            break;
        case 'r':
            text += '\r';
            break;
        default:
            // Any other escape, such as "\x", is refused rather than passed through, so only
            // EscapeField's four forms read back.
            return std::nullopt;
        }
    }
    return text;
}

} // namespace kestrelite
