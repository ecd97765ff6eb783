#include "sources/ByteFile.h"

#include <filesystem>
#include <system_error>

namespace kestrelite {

std::optional<ByteFile> ByteFile::Open(const std::string& path) {
    std::error_code error;
    if (path.empty() || !std::filesystem::is_regular_file(path, error)) {
        return std::nullopt;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    if (size < 0) {
        return std::nullopt;
    }
    return ByteFile(std::move(in), static_cast<std::int64_t>(size));
}

std::int64_t ByteFile::ReadInto(std::int64_t offset, char* buffer, std::int64_t count) {
    if (offset < 0 || count <= 0 || offset >= size_) {
        return 0;
    }
    if (size_ - offset < count) {
        count = size_ - offset;
    }
    in_.clear();
    in_.seekg(offset);
    in_.read(buffer, count);
    const std::int64_t got = in_.gcount();
    in_.clear();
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
