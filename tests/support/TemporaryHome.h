#pragma once

// A fresh HOME with XDG_CONFIG_HOME and XDG_CACHE_HOME inside it for one test; the old environment and the
// folder's contents go when the object does.

#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/TemporaryFolder.h"

namespace kestrelite::test {

class TemporaryHome {
public:
    TemporaryHome() {
        Replace("HOME", Root());
        Replace("XDG_CONFIG_HOME", Root() / "config");
        Replace("XDG_CACHE_HOME", Root() / "cache");
    }

    ~TemporaryHome() {
        for (const auto& [name, value] : saved_) {
            if (value) {
                ::setenv(name.c_str(), value->c_str(), 1);
            } else {
                ::unsetenv(name.c_str());
            }
        }
    }

    TemporaryHome(const TemporaryHome&) = delete;
    TemporaryHome& operator=(const TemporaryHome&) = delete;

    const std::filesystem::path& Root() const { return folder_.Path(); }

    /// Points a variable elsewhere for the rest of the test.
    void Replace(const std::string& name, const std::filesystem::path& value) {
        if (saved_.find(name) == saved_.end()) {
            const char* old = std::getenv(name.c_str());
            saved_[name] = old != nullptr ? std::optional<std::string>(old) : std::nullopt;
        }
        ::setenv(name.c_str(), value.c_str(), 1);
    }

private:
    TemporaryFolder folder_;
    std::map<std::string, std::optional<std::string>> saved_;
};

} // namespace kestrelite::test
