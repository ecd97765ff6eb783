#pragma once

// Whole-file reads and writes for the program's small files (settings, counters, quote lists, registry). A read
// never waits on what is not a regular file and is bounded in size. A write goes to a temporary file in the same
// folder, reaches the disk, and only then takes the file's name, so an interrupted or failed save leaves the old
// file as it was, never an empty or half-written one.

#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>

namespace kestrelite {

/// The outcome of reading a file whole.
struct FileRead {
    enum class Status { Read, Missing, DanglingLink, Unreadable };
    Status status = Status::Missing;
    std::string content; // the file's bytes when Read
    std::string reason;  // when not Read: why, in words for the user
};

/// Reads a regular file whole (see OpenRegularFile; symbolic links are followed). Missing: nothing has that
/// name. DanglingLink: a symbolic link whose target does not exist. Unreadable: anything else that is there but
/// cannot be read: a folder, a named pipe, a device, a socket, a file without permission, or one holding more
/// than maxBytes bytes.
FileRead ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes);

/// Replaces the file with exactly these bytes, keeping the old file's permissions (a new file gets the usual
/// 0666 less the umask). A symbolic link is kept: the write goes to the file at the end of its chain of links
/// (a link to a missing file creates that file when its folder exists), with the temporary file in that file's
/// folder. Returns false when the file was not replaced: the old file, if any, is then untouched and no temporary
/// file is left behind. Something other than a regular file (a folder, a named pipe, a device) is never replaced.
bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes);

/// WriteWholeFile, after creating the file's folder and its parents when they are missing.
bool WriteWholeFileCreatingFolder(const std::filesystem::path& file, std::string_view bytes);

} // namespace kestrelite
