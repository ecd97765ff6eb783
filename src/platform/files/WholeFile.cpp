#include "platform/files/WholeFile.h"

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <optional>
#include <random>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/files/FileDescriptor.h"
#include "platform/files/RegularFile.h"

namespace kestrelite {
namespace {

// As the system itself gives up on a chain of links (its own limit is 40).
constexpr int MaxLinkHops = 40;

std::string SizeText(std::size_t bytes) {
    if (bytes != 0 && bytes % (1024 * 1024) == 0) {
        return std::to_string(bytes / (1024 * 1024)) + " MiB";
    }
    if (bytes != 0 && bytes % 1024 == 0) {
        return std::to_string(bytes / 1024) + " KiB";
    }
    return std::to_string(bytes) + " bytes";
}

FileRead NotRead(FileRead::Status status, std::string reason) {
    FileRead read;
    read.status = status;
    read.reason = std::move(reason);
    return read;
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
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

std::string UniqueSuffix() {
    static std::atomic<std::uint64_t> counter{0};
    static const std::uint64_t seed = std::random_device{}();
    return std::to_string(::getpid()) + "-" + std::to_string(seed) + "-" + std::to_string(counter++);
}

// The name a write replaces: the file itself, or the end of its chain of symbolic links (which need not exist
// yet). nullopt for a chain that loops or a name that cannot be looked at.
std::optional<std::filesystem::path> FinalTarget(std::filesystem::path file) {
    for (int hop = 0; hop <= MaxLinkHops; ++hop) {
        struct stat info {};
        if (::lstat(file.c_str(), &info) != 0) {
            return errno == ENOENT ? std::optional(file) : std::nullopt;
        }
        if (!S_ISLNK(info.st_mode)) {
            return file;
        }
        std::error_code error;
        const std::filesystem::path target = std::filesystem::read_symlink(file, error);
        if (error) {
            return std::nullopt;
        }
        // A relative target is read from the link's own folder.
        file = target.is_absolute() ? target : file.parent_path() / target;
    }
    return std::nullopt;
}

} // namespace

FileRead ReadWholeFile(const std::filesystem::path& file, std::size_t maxBytes) {
    OpenedFile opened = OpenRegularFile(file);
    switch (opened.status) {
    case OpenedFile::Status::Opened:
        break;
    case OpenedFile::Status::Missing:
        return NotRead(FileRead::Status::Missing, std::move(opened.reason));
    case OpenedFile::Status::DanglingLink:
        return NotRead(FileRead::Status::DanglingLink, std::move(opened.reason));
    case OpenedFile::Status::Unreadable:
        return NotRead(FileRead::Status::Unreadable, std::move(opened.reason));
    }
    const std::string tooLarge = "it is larger than " + SizeText(maxBytes);
    if (static_cast<std::uint64_t>(opened.size) > maxBytes) {
        return NotRead(FileRead::Status::Unreadable, tooLarge);
    }
    FileRead read;
    read.status = FileRead::Status::Read;
    char buffer[8192];
    while (true) {
        const ssize_t got = ::read(opened.fd.Get(), buffer, sizeof buffer);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            return NotRead(FileRead::Status::Unreadable, std::generic_category().message(errno));
        }
        if (got == 0) {
            return read;
        }
        // The size is checked while reading too, because the file may grow meanwhile.
        if (static_cast<std::size_t>(got) > maxBytes - read.content.size()) {
            return NotRead(FileRead::Status::Unreadable, tooLarge);
        }
        read.content.append(buffer, static_cast<std::size_t>(got));
    }
}

bool WriteWholeFile(const std::filesystem::path& file, std::string_view bytes) {
    const std::optional<std::filesystem::path> target = FinalTarget(file);
    if (!target) {
        return false;
    }
    struct stat old {};
    const bool replacing = ::stat(target->c_str(), &old) == 0;
    if (replacing && !S_ISREG(old.st_mode)) {
        return false;
    }
    const std::filesystem::path folder = target->has_parent_path() ? target->parent_path() : std::filesystem::path(".");
    std::filesystem::path temporary;
    int created = -1;
    for (int attempt = 0; attempt < 16 && created < 0; ++attempt) {
        temporary = folder / ("." + target->filename().string() + ".tmp-" + UniqueSuffix());
        created = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (created < 0 && errno != EEXIST) {
            return false;
        }
    }
    FileDescriptor fd(created);
    if (!fd.Valid()) {
        return false;
    }
    if (replacing) {
        // Best effort: a file whose mode cannot be copied is still better saved than lost.
        static_cast<void>(::fchmod(fd.Get(), old.st_mode & 07777));
    }
    const bool written = WriteAll(fd.Get(), bytes) && ::fsync(fd.Get()) == 0;
    if (!fd.Close() || !written || ::rename(temporary.c_str(), target->c_str()) != 0) {
        ::unlink(temporary.c_str());
        return false;
    }
    // The new name is on disk only once the folder itself is synced; the file is already in place either way.
    FileDescriptor dir(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir.Valid()) {
        ::fsync(dir.Get());
    }
    return true;
}

bool WriteWholeFileCreatingFolder(const std::filesystem::path& file, std::string_view bytes) {
    std::error_code error;
    if (file.has_parent_path()) {
        std::filesystem::create_directories(file.parent_path(), error);
    }
    return !error && WriteWholeFile(file, bytes);
}

} // namespace kestrelite
