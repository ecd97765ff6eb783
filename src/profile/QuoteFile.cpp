#include "profile/QuoteFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kestrelite {
namespace {

// A quote list is a few kilobytes; anything far larger is not one and is not loaded into memory.
constexpr std::uintmax_t kMaxQuoteFileSize = 16u * 1024u * 1024u;

std::atomic<unsigned> temporaryCount{0};

} // namespace

FileRead ReadQuoteFile(const std::string& path) {
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::file_status status = fs::status(path, error);
    if (status.type() == fs::file_type::not_found) {
        return {FileRead::Status::Missing, {}};
    }
    if (error || !fs::is_regular_file(status)) {
        return {FileRead::Status::Unreadable, {}};
    }
    const std::uintmax_t size = fs::file_size(path, error);
    if (error || size > kMaxQuoteFileSize) {
        return {FileRead::Status::Unreadable, {}};
    }
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        return {FileRead::Status::Unreadable, {}};
    }
    std::string content;
    content.resize(static_cast<std::size_t>(size));
    in.read(content.data(), static_cast<std::streamsize>(size));
    // The file may have shrunk since its size was taken; keep what was there.
    content.resize(static_cast<std::size_t>(in.gcount()));
    if (in.bad()) {
        return {FileRead::Status::Unreadable, {}};
    }
    return {FileRead::Status::Read, std::move(content)};
}

bool WriteQuoteFile(const std::string& path, std::string_view content) {
    namespace fs = std::filesystem;
    const fs::path target(path);
    // Hidden, so that the list of quote lists never shows a half-written file.
    const fs::path temporary =
        target.parent_path() / ("." + target.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                                std::to_string(temporaryCount.fetch_add(1)));
    // A rewritten list keeps the permissions of the one it replaces.
    mode_t mode = 0644;
    struct stat existing {};
    if (::stat(path.c_str(), &existing) == 0) {
        mode = existing.st_mode & 07777;
    }
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, mode);
    if (fd < 0) {
        return false;
    }
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < content.size()) {
        const ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        ok = n > 0;
        written += ok ? static_cast<std::size_t>(n) : 0;
    }
    // On disk before the rename, so that a crash leaves the old list or the new one, never an empty one.
    ok = ok && ::fsync(fd) == 0;
    ok = ::close(fd) == 0 && ok;
    ok = ok && ::rename(temporary.c_str(), target.c_str()) == 0;
    if (!ok) {
        ::unlink(temporary.c_str());
    }
    return ok;
}

} // namespace kestrelite
