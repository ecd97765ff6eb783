#pragma once

// Reading and writing a quote list file whole.

#include <string>
#include <string_view>

#include "platform/files/WholeFile.h"

namespace kestrelite {

/// Reads the file's bytes without ever waiting (see ReadWholeFile). Missing: there is no such file.
/// DanglingLink: a symbolic link to a file that does not exist. Unreadable: something is there (a folder, a named
/// pipe, a device, a file without permission, one larger than 16 MiB) that cannot be read.
FileRead ReadQuoteFile(const std::string& path);

/// Replaces the file's content whole: writes a hidden temporary file beside it and renames it over the file,
/// so a failure leaves the old file as it was; a symbolic link stays one and the file it leads to is replaced.
/// Returns false when the content could not be put in place.
bool WriteQuoteFile(const std::string& path, std::string_view content);

} // namespace kestrelite
