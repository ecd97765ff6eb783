#pragma once

// Whole-file reads and writes for the program's small files (settings, counters, quote lists, registry). A write goes
// to a temporary file in the same folder, reaches the disk, and only then takes the file's name, so an interrupted or
// failed save leaves the old file as it was, never an empty or half-written one.

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

/// The bytes of a regular file. nullopt when it cannot be opened or read, is not a regular file, or holds
/// more than maxBytes bytes.
std::optional<std::string> ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes);

/// Replaces the file with exactly these bytes, keeping the old file's permissions (a new file gets the
/// usual 0666 less the umask). Returns false when the file was not replaced: the old file, if any, is then
/// untouched and no temporary file is left behind.
bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes);

/// WriteWholeFile, after creating the file's folder and its parents when they are missing.
bool WriteWholeFileCreatingFolder(const std::filesystem::path& file, std::string_view bytes);

} // namespace kestrelite
