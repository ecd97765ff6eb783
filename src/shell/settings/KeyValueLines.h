#pragma once

// The "key=value" lines of the program's small ini files (wine.ini, messenger.ini).

#include <functional>
#include <string_view>

namespace kestrelite {

/// Calls take(key, value) for each line of text that holds "=", in order. Lines end in LF (a CR before it is
/// dropped); the key is the text before the first "=" without the blanks (spaces, tabs) around it, the value all
/// of the rest as it stands. Lines without "=" are skipped.
void ReadKeyValueLines(std::string_view text,
                       const std::function<void(std::string_view key, std::string_view value)>& take);

} // namespace kestrelite
