#pragma once

// How long a text written to the messenger's profile control may be: it crosses to the Wine helper in one
// settext line, which neither end reads beyond MaxHelperLine.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "core/HelperLines.h"

namespace kestrelite {

/// The most bytes a control's text may take once escaped for its line (EscapeField: a line break, a TAB or a
/// backslash takes two), leaving room for the verb, the request's id and the window.
inline constexpr std::size_t MaxControlTextBytes = MaxHelperLine - 64;

/// Why text cannot be written to the messenger's control, in words for the user (the limit and the text's size);
/// nothing when it fits.
std::optional<std::string> ControlTextTooLong(std::string_view text);

} // namespace kestrelite
