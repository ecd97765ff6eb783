/*
 * Wraps a descriptor from OpenRegularFile together with the size seen at open. ReadInto clamps
 * each request to that size and loops pread until it is done. ReadAt sizes a string to the clamped
 * count and then shrinks it to what was actually read.
 */
#include "sources/ByteFile.h"

#include <cerrno>

#include <unistd.h>

#include "platform/files/RegularFile.h"

namespace kestrelite {

std::optional<ByteFile> ByteFile::Open(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    OpenedFile opened = OpenRegularFile(path);
    if (opened.status != OpenedFile::Status::Opened) {
        return std::nullopt;
    }
    return ByteFile(std::move(opened.fd), opened.size);
}

std::int64_t ByteFile::ReadInto(std::int64_t offset, char* buffer, std::int64_t count) {
    // offset >= size_ also covers an empty file, where every read returns 0.
    if (!fd_.Valid() || offset < 0 || count <= 0 || offset >= size_) {
        return 0;
    }
    // Written as a subtraction so offset + count is never formed. For example, size 100, offset 90
    // and count 50 reads 10 bytes.
    if (size_ - offset < count) {
        count = size_ - offset;
    }
    std::int64_t got = 0;
    while (got < count) {
        // Each short read is continued from offset + got, without using or moving the descriptor's
        // file position.
        const ssize_t n = ::pread(fd_.Get(), buffer + got, static_cast<std::size_t>(count - got), offset + got);
        // An interrupted call is retried rather than ending the read early.
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            break; // a failed read, or the file became shorter since it was opened
        }
        got += n;
    }
    return got;
}

std::string ByteFile::ReadAt(std::int64_t offset, std::int64_t count) {
    if (offset < 0 || count <= 0 || offset >= size_) {
        return {};
    }
    // Clamped here as well, before allocating, so a huge count taken from file data allocates at
    // most the bytes left.
    if (size_ - offset < count) {
        count = size_ - offset;
    }
    std::string bytes(static_cast<std::size_t>(count), '\0');
    // Shrinks the string to the bytes actually read, so a failed or short read gives a shorter
    // string instead of zero padding.
    bytes.resize(static_cast<std::size_t>(ReadInto(offset, bytes.data(), count)));
    return bytes;
}

} // namespace kestrelite
