/*
 * Turns typed quote text into one line by replacing each CR LF pair, lone LF or lone CR with
 * "<br>", so "a\r\nb\rc" becomes "a<br>b<br>c".
 */
#include "dialogs/QuoteText.h"

namespace kestrelite {

std::string StoredQuote(std::string_view typed) {
    std::string stored;
    stored.reserve(typed.size());
    for (std::size_t i = 0; i < typed.size(); ++i) {
        const char c = typed[i];
        if (c == '\r' || c == '\n') {
            stored += "<br>";
            // CR LF is one line break.
            if (c == '\r' && i + 1 < typed.size() && typed[i + 1] == '\n') {
                ++i;
            }
        } else {
            stored += c;
        }
    }
    return stored;
}

} // namespace kestrelite
