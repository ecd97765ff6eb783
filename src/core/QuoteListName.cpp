/*
 * Only the name's text is checked, not whether such a file exists.
 */
#include "core/QuoteListName.h"

namespace kestrelite {

bool IsQuoteListName(std::string_view name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string_view::npos &&
           name.find('\0') == std::string_view::npos;
}

} // namespace kestrelite
