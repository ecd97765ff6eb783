#pragma once

// Cutting text at a separator: the one way every reader of the program's files and lines does it.

#include <string_view>
#include <vector>

namespace kestrelite {

/// The pieces of text between every separator (not empty), in order: a text without the separator is one
/// piece, an empty text one empty piece, and a text ending in the separator gives an empty last piece.
std::vector<std::string_view> Split(std::string_view text, std::string_view separator);

} // namespace kestrelite
