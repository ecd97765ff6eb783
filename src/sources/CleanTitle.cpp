#include "sources/CleanTitle.h"

namespace kestrelite {
namespace {

// Every occurrence, scanning left to right and never looking into what was already removed.
std::string RemoveAll(const std::string& text, const std::string& needle) {
    std::string result;
    std::size_t from = 0;
    for (std::size_t at = text.find(needle); at != std::string::npos; at = text.find(needle, from)) {
        result.append(text, from, at - from);
        from = at + needle.size();
    }
    result.append(text, from);
    return result;
}

} // namespace

std::string CleanTitle(const std::string& caption) {
    // The player's name stands after the last dash.
    const std::size_t lastDash = caption.rfind('-');
    const std::string last = lastDash == std::string::npos ? caption : caption.substr(lastDash + 1);
    const std::string withoutPlayer = RemoveAll(caption, " -" + last);

    // The playlist number stands before the first dot.
    const std::size_t firstDot = withoutPlayer.find('.');
    const std::string first = withoutPlayer.substr(0, firstDot);
    return RemoveAll(withoutPlayer, first + ". ");
}

} // namespace kestrelite
