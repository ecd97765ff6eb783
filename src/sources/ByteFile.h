#pragma once

// Random-access reads of a regular file's bytes that never reach past its end: every read is clamped to the bytes
// that exist, so lengths taken from a file's own data cannot make the reader allocate or read more. Opening never
// waits: a FIFO, a device or a folder in the file's place is refused, not read.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "platform/files/FileDescriptor.h"

namespace kestrelite {

class ByteFile {
public:
    /// Opens a regular file for reading; no value when it cannot be opened or is anything but a regular file.
    static std::optional<ByteFile> Open(const std::string& path);

    /// The file's length in bytes when it was opened.
    std::int64_t Size() const { return size_; }

    /// Up to count bytes from offset: fewer when the file ends first, none for an offset outside the file or
    /// a failed read.
    std::string ReadAt(std::int64_t offset, std::int64_t count);

    /// Reads up to count bytes from offset into buffer; returns how many were read (0 on failure).
    std::int64_t ReadInto(std::int64_t offset, char* buffer, std::int64_t count);

private:
    ByteFile(FileDescriptor fd, std::int64_t size) : fd_(std::move(fd)), size_(size) {}

    FileDescriptor fd_;
    std::int64_t size_ = 0;
};

} // namespace kestrelite
