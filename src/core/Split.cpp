/*
 * Empty pieces are never dropped: "a,,b" split at "," gives "a", "", "b". Each piece is a view
 * into text, so text must outlive the pieces.
 */
#include "core/Split.h"

namespace kestrelite {

std::vector<std::string_view> Split(std::string_view text, std::string_view separator) {
    std::vector<std::string_view> pieces;
    std::size_t start = 0;
    for (std::size_t at = text.find(separator); at != std::string_view::npos; at = text.find(separator, start)) {
        pieces.push_back(text.substr(start, at - start));
        start = at + separator.size();
    }
    pieces.push_back(text.substr(start));
    return pieces;
}

} // namespace kestrelite
