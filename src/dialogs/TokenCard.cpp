/*
 * Builds the token card as text, adding the value that valueOf gives to each token line.
 */
#include "dialogs/TokenCard.h"

namespace kestrelite {

std::string TokenCardWithValues(const std::function<std::string(const std::string& token)>& valueOf) {
    std::string text;
    for (const std::string_view line : TokenCardLines) {
        text.append(line);
        // Only lines that start with '%' and hold " = " are tokens, and the token is the text
        // before " = ". For example, "%wt = song title" asks valueOf for "%wt" and gets ": value"
        // appended. Headings and "If set to read ID3 tags" pass unchanged.
        if (const std::size_t equals = line.find(" = "); line.starts_with('%') && equals != std::string_view::npos) {
            text.append(": ").append(valueOf(std::string(line.substr(0, equals))));
        }
        text.append("\n");
    }
    return text;
}

} // namespace kestrelite
