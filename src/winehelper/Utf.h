#pragma once

// UTF-16 (Win32) to and from UTF-8 (the protocol) at the edges of the helper.

#include <string>
#include <string_view>

namespace kestrelite::winehelper {

/// UTF-8 of a UTF-16 text; a lone surrogate becomes U+FFFD.
std::string ToUtf8(std::wstring_view text);

/// UTF-16 of a UTF-8 text; a byte that is not valid UTF-8 becomes U+FFFD.
std::wstring ToUtf16(std::string_view text);

} // namespace kestrelite::winehelper
