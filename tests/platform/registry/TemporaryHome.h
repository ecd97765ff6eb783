#pragma once

// A fresh HOME with XDG_CONFIG_HOME and XDG_CACHE_HOME inside it for one test; the old environment and
// the folder's contents go when the object does.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>

namespace kestrelite::test {

class TemporaryHome {
public:
    TemporaryHome() {
        std::random_device random;
        root_ = std::filesystem::temp_directory_path() /
                ("kestrelite-registry-" + std::to_string(random()) + "-" + std::to_string(random()));
        std::filesystem::create_directories(root_);
        Replace("HOME", root_);
        Replace("XDG_CONFIG_HOME", root_ / "config");
        Replace("XDG_CACHE_HOME", root_ / "cache");
    }

    ~TemporaryHome() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
        std::error_code ignored;
        std::filesystem::remove_all(root_, ignored);
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& Root() const { return root_; }

    /// Points a variable elsewhere for the rest of the test.
    void Replace(const std::string& name, const std::filesystem::path& value) {
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    std::filesystem::path root_;
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace kestrelite::test
