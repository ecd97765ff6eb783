#pragma once

// Temporary program folders and file helpers shared by the settings tests.

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iomanip>
#include <iterator>
#include <set>
#include <stdexcept>
#include <string>

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <unistd.h>

#include "core/Settings.h"

namespace kestrelite {

// Readable failure messages for the records compared in these tests.
inline void PrintTo(const Settings& s, std::ostream* out) {
    *out << "{" << s.ColorLinks << ", " << s.LinkColor << ", " << s.CenterProfile << ", " << s.RebuildHtml << ", "
         << s.Advertise << ", " << s.ReadID3 << ", " << ::testing::PrintToString(s.Port) << ", " << s.RunAtStartup
         << ", " << ::testing::PrintToString(s.QuoteList) << "}";
}

inline void PrintTo(const CounterEntry& e, std::ostream* out) {
    *out << "{" << e.DaysOnly << ", " << std::setprecision(17) << e.Target << "}";
}

} // namespace kestrelite

namespace kestrelite::fixture {

/// A fresh folder under the system's temporary folder, removed with everything in it at the end.
class TempFolder {
public:
    TempFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrelite-settings-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        std::error_code ignored;
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::filesystem::remove_all(path_, ignored);
    }

    const std::filesystem::path& Path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write a test file");
    }
}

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

} // namespace kestrelite::fixture
