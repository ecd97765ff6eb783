#include "platform/files/RegularFile.h"

#include <cerrno>
#include <optional>
#include <system_error>

#include <fcntl.h>
#include <sys/stat.h>

namespace kestrelite {
namespace {

std::string NotAFile(mode_t mode) {
    if (S_ISDIR(mode)) {
        return "it is a folder, not a file";
    }
    if (S_ISFIFO(mode)) {
        return "it is a named pipe (FIFO), not a file";
    }
    if (S_ISSOCK(mode)) {
        return "it is a socket, not a file";
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return "it is a device, not a file";
    }
    return "it is not a regular file";
}

OpenedFile Failed(OpenedFile::Status status, std::string reason) {
    OpenedFile failed;
    failed.status = status;
    failed.reason = std::move(reason);
    return failed;
}

// Why an open failed. The name is looked at again only to word the reason; nothing is opened from it.
OpenedFile OpenFailed(const std::filesystem::path& file, int error) {
    struct stat info {};
    if (error == ENOENT && ::lstat(file.c_str(), &info) == 0 && S_ISLNK(info.st_mode)) {
        std::error_code ignored;
        const std::filesystem::path target = std::filesystem::read_symlink(file, ignored);
        return Failed(OpenedFile::Status::DanglingLink,
                      "it is a symbolic link to \"" + target.string() + "\", which does not exist");
    }
    if (error == ENOENT) {
        return Failed(OpenedFile::Status::Missing, "there is no such file");
    }
    // A socket cannot be opened at all (ENXIO), which says little by itself.
    if (error == ENXIO && ::stat(file.c_str(), &info) == 0) {
        return Failed(OpenedFile::Status::Unreadable, NotAFile(info.st_mode));
    }
    return Failed(OpenedFile::Status::Unreadable, std::generic_category().message(error));
}

// Fills info from fd; returns why fd is no regular file to read, or nothing when it is one.
std::optional<OpenedFile> NotRegular(int fd, struct stat& info) {
    if (::fstat(fd, &info) != 0) {
        return Failed(OpenedFile::Status::Unreadable, std::generic_category().message(errno));
    }
    if (!S_ISREG(info.st_mode)) {
        return Failed(OpenedFile::Status::Unreadable, NotAFile(info.st_mode));
    }
    return std::nullopt;
}

} // namespace

OpenedFile OpenRegularFile(const std::filesystem::path& file) {
    // The type first, through a descriptor that opens nothing (O_PATH): opening some devices, or a named pipe a
    // writer waits on, has effects of its own, so nothing but a regular file is ever opened for reading.
    FileDescriptor path(::open(file.c_str(), O_PATH | O_CLOEXEC));
    if (!path.Valid()) {
        return OpenFailed(file, errno);
    }
    struct stat named {};
    if (std::optional<OpenedFile> notRegular = NotRegular(path.Get(), named)) {
        return *std::move(notRegular);
    }
    // O_NONBLOCK and O_NOCTTY guard the open should the name lead elsewhere meanwhile; the file opened must be the
    // one looked at.
    FileDescriptor fd(::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    if (!fd.Valid()) {
        return OpenFailed(file, errno);
    }
    struct stat info {};
    if (std::optional<OpenedFile> notRegular = NotRegular(fd.Get(), info)) {
        return *std::move(notRegular);
    }
    if (info.st_dev != named.st_dev || info.st_ino != named.st_ino) {
        return Failed(OpenedFile::Status::Unreadable, "it was replaced while it was being opened");
    }
    OpenedFile opened;
    opened.status = OpenedFile::Status::Opened;
    opened.fd = std::move(fd);
    opened.size = static_cast<std::int64_t>(info.st_size);
    return opened;
}

} // namespace kestrelite
