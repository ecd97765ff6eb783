#pragma once

#include <string>

namespace kestrelite {

/// The song from the player's caption ("12. Artist - Song - Winamp" gives "Artist - Song"): removes every
/// " -" followed by the text after the last "-", then every "N. " where N is the text before the first ".".
/// Comparisons are exact; an empty caption gives empty text. Never fails.
std::string CleanTitle(const std::string& caption);

} // namespace kestrelite
