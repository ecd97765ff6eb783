#pragma once

// The helper's standard output, where its reports go.

#include <string_view>

namespace kestrelite::winehelper {

/// Writes one finished line (with its LF) to standard output at once. WriteFile, not the C runtime, so an LF
/// never turns into CR LF; a reader that went away is ignored.
void WriteLine(std::string_view line);

} // namespace kestrelite::winehelper
