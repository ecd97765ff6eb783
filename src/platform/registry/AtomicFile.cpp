/*
 * Reads a whole file into memory up to a size cap, and replaces a file by writing a uniquely named
 * temporary beside it, flushing it to disk and renaming it over the target, so the target's name
 * shows either the old or the complete new content. Keeping the temporary in the same folder keeps
 * the rename within one file system.
 */
#include "platform/registry/AtomicFile.h"

#include <atomic>
#include <cerrno>
#include <fstream>
#include <system_error>

#include <fcntl.h>
#include <unistd.h>

namespace kestrelite {
namespace {

// A name no other writer in this or another process uses at the same time.
std::filesystem::path TemporaryBeside(const std::filesystem::path& file) {
    // The process id keeps processes apart and the atomic counter keeps calls within one process
    // apart, even from several threads.
    static std::atomic<unsigned> counter{0};
    std::string name = "." + file.filename().string() + ".tmp-" + std::to_string(::getpid()) + "-" +
                       std::to_string(counter.fetch_add(1));
    return file.parent_path() / name;
}

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        // A short write moves past what was written and writes the rest; EINTR retries the same
        // bytes without losing any.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

} // namespace

std::optional<std::string> ReadFileAtMost(const std::filesystem::path& file, std::uintmax_t maxBytes) {
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    std::string content;
    char block[65536];
    // Read to the end rather than trusting the reported size: the file may change while it is read.
    while (in) {
        in.read(block, sizeof block);
        const std::streamsize got = in.gcount();
        // The cap is checked before appending, so a file of exactly maxBytes bytes is accepted and
        // one byte more is refused.
        if (static_cast<std::uintmax_t>(content.size()) + static_cast<std::uintmax_t>(got) > maxBytes) {
            return std::nullopt;
        }
        content.append(block, static_cast<std::size_t>(got));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return content;
}

bool ReplaceFileContents(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
        if (error) {
            return false;
        }
    }
    const std::filesystem::path temporary = TemporaryBeside(file);
    // O_EXCL refuses a leftover file of the same name rather than writing into it.
    const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0) {
        return false;
    }
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    std::filesystem::rename(temporary, file, error);
    if (error) {
        std::filesystem::remove(temporary, error);
        return false;
    }
    return true;
}

} // namespace kestrelite
