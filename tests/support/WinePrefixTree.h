#pragma once

// A small Wine prefix for one test, in a folder the test owns: drive_c with dosdevices/c: linked to it as Wine
// links it (../drive_c), and a user.reg of the test's choosing.

#include <filesystem>
#include <string>
#include <string_view>

#include "support/FileFixtures.h"

namespace kestrelite::test {

class WinePrefixTree {
public:
    /// Makes the prefix in folder (created when missing) with the given user.reg text.
    explicit WinePrefixTree(std::filesystem::path folder, std::string_view userReg = "WINE REGISTRY Version 2\n")
        : path_(std::move(folder)) {
        std::filesystem::create_directories(path_ / "drive_c");
        std::filesystem::create_directories(path_ / "dosdevices");
        std::filesystem::create_symlink("../drive_c", path_ / "dosdevices" / "c:");
        WriteUserReg(userReg);
    }

    const std::filesystem::path& Path() const { return path_; }

    void WriteUserReg(std::string_view text) const { WriteBytes(path_ / "user.reg", text); }

    /// Writes a file at a path below drive_c ("Program Files/App/app.exe"), making its folders; returns its path.
    std::filesystem::path WriteOnDriveC(const std::string& relative, std::string_view bytes) const {
        const std::filesystem::path file = path_ / "drive_c" / relative;
        std::filesystem::create_directories(file.parent_path());
        WriteBytes(file, bytes);
        return file;
    }

private:
    std::filesystem::path path_;
};

} // namespace kestrelite::test
