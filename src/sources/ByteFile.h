#pragma once

// Random-access reads of a file's bytes that never reach past its end: every read is clamped to the bytes
// that exist, so lengths taken from a file's own data cannot make the reader allocate or read more.

#include <cstdint>
#include <fstream>
#include <optional>
#include <string>

namespace kestrelite {

class ByteFile {
public:
    /// Opens the file for reading; no value when it cannot be opened.
    static std::optional<ByteFile> Open(const std::string& path);

    /// The file's length in bytes when it was opened.
    std::int64_t Size() const { return size_; }

    /// Up to count bytes from offset: fewer when the file ends first, none for an offset outside the file or
    /// a failed read.
    std::string ReadAt(std::int64_t offset, std::int64_t count);

    /// Reads up to count bytes from offset into buffer; returns how many were read (0 on failure).
    std::int64_t ReadInto(std::int64_t offset, char* buffer, std::int64_t count);

private:
    ByteFile(std::ifstream in, std::int64_t size) : in_(std::move(in)), size_(size) {}

    std::ifstream in_;
    std::int64_t size_ = 0;
};

} // namespace kestrelite
