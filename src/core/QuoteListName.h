#pragma once

// The name of a quote list: a file directly inside the program folder's quotes folder, chosen in the options
// and kept in settings.pro.

#include <string_view>

namespace kestrelite {

/// Whether name can be a quote list: the name of a file directly inside the quotes folder, so not empty, not "."
/// or "..", and without '/' or a NUL byte.
bool IsQuoteListName(std::string_view name);

} // namespace kestrelite
