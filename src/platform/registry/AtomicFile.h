#pragma once

// Whole-file reads with a size cap and whole-file writes through a temporary file and a rename, so an
// interrupted write never leaves a damaged or empty file behind.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

/// Reads the whole file as bytes. Gives no value when it cannot be opened or read, or holds more than
/// maxBytes bytes.
std::optional<std::string> ReadFileAtMost(const std::filesystem::path& file, std::uintmax_t maxBytes);

/// Writes bytes as the file's whole content: creates the parent folders, writes a temporary file beside the
/// target, flushes it to disk and renames it over the target. Returns false (and leaves the old file as it
/// was) when any step fails.
bool ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes);

} // namespace kestrelite
