#pragma once

// The version resource of a PE (Windows executable) file, found through its resource directory.

#include <filesystem>
#include <optional>
#include <string>

namespace kestrelite {

/// The bytes of the file's version resource (RT_VERSION, its first name and first language): a
/// VS_VERSIONINFO block. No value when the file cannot be read, is not a PE file, has no version resource
/// or any offset on the way lies outside the file. Never reads past the file's end.
std::optional<std::string> ReadVersionResource(const std::filesystem::path& file);

} // namespace kestrelite
