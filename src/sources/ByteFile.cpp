#include "sources/ByteFile.h"

#include <cerrno>
#include <utility>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrelite {

std::optional<ByteFile> ByteFile::Open(const std::string& path) {
    if (path.empty()) {
        return std::nullopt;
    }
    // Without O_NONBLOCK, opening a FIFO waits for a writer that may never come; the type is then checked on the
    // descriptor itself, so nothing can be swapped in between a check by name and the open.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
        return std::nullopt;
    }
    struct stat info {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode) || info.st_size < 0) {
        ::close(fd);
        return std::nullopt;
    }
    return ByteFile(fd, static_cast<std::int64_t>(info.st_size));
}

ByteFile::ByteFile(ByteFile&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)), size_(std::exchange(other.size_, 0)) {}

ByteFile& ByteFile::operator=(ByteFile&& other) noexcept {
    if (this != &other) {
        if (fd_ >= 0) {
            ::close(fd_);
        }
        fd_ = std::exchange(other.fd_, -1);
        size_ = std::exchange(other.size_, 0);
    }
    return *this;
}

ByteFile::~ByteFile() {
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

std::int64_t ByteFile::ReadInto(std::int64_t offset, char* buffer, std::int64_t count) {
    if (fd_ < 0 || offset < 0 || count <= 0 || offset >= size_) {
        return 0;
    }
    if (size_ - offset < count) {
        count = size_ - offset;
    }
    std::int64_t got = 0;
    while (got < count) {
        const ssize_t n = ::pread(fd_, buffer + got, static_cast<std::size_t>(count - got), offset + got);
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
    if (size_ - offset < count) {
        count = size_ - offset;
    }
    std::string bytes(static_cast<std::size_t>(count), '\0');
    bytes.resize(static_cast<std::size_t>(ReadInto(offset, bytes.data(), count)));
    return bytes;
}

} // namespace kestrelite
