#pragma once

// Reading and writing a quote list file whole.

#include <string>
#include <string_view>

namespace kestrelite {

/// The outcome of reading a file whole.
struct FileRead {
    enum class Status { Read, Missing, Unreadable };
    Status status = Status::Missing;
    std::string content; // the file's bytes when status is Read
};

/// Reads the file's bytes. Missing: there is no such file. Unreadable: something is there (a folder, a file
/// without permission, one larger than 16 MiB) that cannot be read.
FileRead ReadQuoteFile(const std::string& path);

/// Replaces the file's content whole: writes a hidden temporary file beside it and renames it over the file,
/// so a failure leaves the old file as it was. Returns false when the content could not be put in place.
bool WriteQuoteFile(const std::string& path, std::string_view content);

} // namespace kestrelite
