#pragma once

// Values inside a version resource (VS_VERSIONINFO): a tree of blocks, each with a UTF-16 key, a value
// and child blocks, looked up by a path of keys such as "\StringFileInfo\040904B0\ProductVersion".

#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

/// The value bytes of the block at the path ("\" alone is the root's fixed information). Keys compare
/// without regard to ASCII case. No value when a key is missing or a block lies outside the resource.
std::optional<std::string> QueryVersionValue(std::string_view resource, std::string_view path);

/// UTF-16 little-endian text up to its first zero character, as UTF-8; unpaired surrogates become U+FFFD and
/// an odd last byte is dropped.
std::string Utf16ToUtf8(std::string_view utf16);

} // namespace kestrelite
