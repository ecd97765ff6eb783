/*
 * Caches the parsed hosts table and checks with stat whether the file changed.
 */
#include "platform/socket/HostsFile.h"

#include <sys/stat.h>

#include "platform/files/WholeFile.h"

namespace kestrelite {

HostsFile::HostsFile(std::filesystem::path path) : path_(std::move(path)) {}

const HostsTable& HostsFile::Current() {
    struct stat status {};
    Signature now{};
    // If stat fails, the default Signature stays. Repeated misses then compare equal and keep the
    // empty table.
    if (::stat(path_.c_str(), &status) == 0) {
        now = {static_cast<std::uint64_t>(status.st_dev), static_cast<std::uint64_t>(status.st_ino), status.st_size,
               status.st_mtim.tv_sec, status.st_mtim.tv_nsec};
    }
    // everRead_ forces the first read even when the default signature matches read_.
    if (everRead_ && now == read_) {
        return table_;
    }
    const FileRead file = ReadWholeFile(path_, MaxBytes);
    table_ = file.status == FileRead::Status::Read ? ParseHostsFile(file.content) : HostsTable();
    read_ = now;
    everRead_ = true;
    return table_;
}

} // namespace kestrelite
