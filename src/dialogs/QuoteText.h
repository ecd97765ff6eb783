#pragma once

// How a quote typed into the quote editor is stored: quote lists hold one quote per line.

#include <string>
#include <string_view>

namespace kestrelite {

/// The typed text with every line break (CR LF, a lone LF or a lone CR) replaced by "<br>", so that the
/// quote stays on one line of its list file.
std::string StoredQuote(std::string_view typed);

} // namespace kestrelite
