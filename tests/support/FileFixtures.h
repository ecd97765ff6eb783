#pragma once

// File helpers for the tests of code that saves files: whole-file reads and writes, folder listings, and ways
// to make a save fail part-way.

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>
#include <string_view>

#include <sys/resource.h>

namespace kestrelite::test {

/// Replaces a file's contents with the bytes; throws when the file cannot be written.
inline void WriteBytes(const std::filesystem::path& file, std::string_view bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write a test file");
    }
}

/// The whole file, or an empty string when it cannot be read.
inline std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

/// The names in a folder, to show that a failed save left no temporary file behind.
inline std::set<std::string> NamesIn(const std::filesystem::path& folder) {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

/// While alive, this process cannot make a file longer than the given size: a write past it fails (EFBIG)
/// part-way, as when the disk fills up during a save.
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t bytes) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = old_;
        limit.rlim_cur = std::min(bytes, old_.rlim_max);
        ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_{};
    void (*oldHandler_)(int) = SIG_DFL;
};

/// True when this process can create files in a folder whose write permission is removed (root can).
inline bool PermissionsAreBypassed(const std::filesystem::path& readOnlyFolder) {
    const auto probe = readOnlyFolder / "probe";
    std::ofstream out(probe);
    const bool created = static_cast<bool>(out);
    out.close();
    std::error_code ignored;
    std::filesystem::remove(probe, ignored);
    return created;
}

} // namespace kestrelite::test
