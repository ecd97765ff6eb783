#pragma once

// Opening a file for reading that the user may have replaced by anything: a named pipe, a device, a socket, a
// folder or a symbolic link to nowhere. The open never waits (a named pipe would wait for a writer, and a
// program stuck there ignores even SIGTERM), and only a regular file is handed on.

#include <cstdint>
#include <filesystem>
#include <string>

#include "platform/files/FileDescriptor.h"

namespace kestrelite {

struct OpenedFile {
    enum class Status {
        Opened,       // a regular file, open for reading
        Missing,      // nothing has this name
        DanglingLink, // a symbolic link whose target does not exist
        Unreadable,   // something is there that cannot be read as a file
    };
    Status status = Status::Missing;
    FileDescriptor fd;     // open for reading when Opened
    std::int64_t size = 0; // the size when opened; the file may still grow or shrink
    std::string reason;    // when not Opened: why, in words for the user ("it is a named pipe (FIFO), not a file")
};

/// Opens the file, following symbolic links, and accepts it only when the opened descriptor is a regular
/// file; the check is made on the descriptor itself, so the name cannot be swapped in between.
OpenedFile OpenRegularFile(const std::filesystem::path& file);

} // namespace kestrelite
