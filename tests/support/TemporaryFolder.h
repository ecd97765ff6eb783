#pragma once

// A fresh folder under the system's temporary folder for one test, removed with everything in it at the end.

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "support/FileFixtures.h"

namespace kestrelite::test {

class TemporaryFolder {
public:
    /// Creates the folder with a name no other test can hold (mkdtemp); throws when it cannot.
    TemporaryFolder() {
        std::string pattern = (std::filesystem::temp_directory_path() / "kestrelite-test-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
    }

    /// Removes the folder even when a test took away the write permission of some folder in it.
    ~TemporaryFolder() {
        MakeRemovable(path_);
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }

    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    const std::filesystem::path& Path() const { return path_; }

    /// The full path of a file of that name in the folder (the file need not exist).
    std::string File(const std::string& name) const { return (path_ / name).string(); }

    /// Writes bytes to a file of that name in the folder, creating the folders on the way, and returns its full
    /// path; throws when the file cannot be written.
    std::string Write(const std::string& name, std::string_view bytes) const {
        const std::filesystem::path file = path_ / name;
        std::filesystem::create_directories(file.parent_path());
        WriteBytes(file, bytes);
        return file.string();
    }

private:
    // Gives the owner every permission on a folder and on each folder below it, so their entries can go.
    static void MakeRemovable(const std::filesystem::path& folder) {
        std::error_code ignored;
        std::filesystem::permissions(folder, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                     ignored);
        std::error_code error;
        for (std::filesystem::directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
            if (it->is_directory(ignored) && !it->is_symlink(ignored)) {
                MakeRemovable(it->path());
            }
        }
    }

    std::filesystem::path path_;
};

} // namespace kestrelite::test
