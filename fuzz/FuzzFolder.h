#pragma once
// A private temporary folder for fuzz targets that read files: made once per process, removed at exit.
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include <unistd.h>

namespace kestrelite::fuzz {

class FuzzFolder {
public:
    FuzzFolder() : path_(std::filesystem::temp_directory_path() / ("kestrelite-fuzz-" + std::to_string(::getpid()))) {
        std::filesystem::create_directories(path_);
    }
    ~FuzzFolder() {
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    FuzzFolder(const FuzzFolder&) = delete;
    FuzzFolder& operator=(const FuzzFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    /// Replaces the file name inside the folder with bytes and returns its full path.
    std::filesystem::path Write(const std::string& name, std::string_view bytes) const {
        const std::filesystem::path file = path_ / name;
        std::ofstream(file, std::ios::binary | std::ios::trunc).write(bytes.data(), std::ssize(bytes));
        return file;
    }

private:
    std::filesystem::path path_;
};

/// The folder of this process, made on first use.
inline const FuzzFolder& Folder() {
    static const FuzzFolder folder;
    return folder;
}

/// Stops the run with a crash the fuzzer records, when a property that must hold does not.
inline void Check(bool holds) {
    if (!holds) {
        __builtin_trap();
    }
}

} // namespace kestrelite::fuzz
