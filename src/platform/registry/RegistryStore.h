#pragma once

// The registry's values that have no other home on Linux: a typed store in one file. Every operation reads
// the file afresh and writes it whole, so the store keeps no state between calls and the file's place may
// change from one call to the next.

#include <filesystem>
#include <optional>
#include <string>

#include "platform/registry/RegistryValue.h"

namespace kestrelite {

class RegistryStore {
public:
    /// A store kept in the given file; the file need not exist yet.
    explicit RegistryStore(std::filesystem::path file);

    /// The store of the current user: "registry.dat" in ProgramConfigFolder(), decided by the environment now.
    static RegistryStore ForCurrentUser();

    /// The value under the key path and value name (both compared without regard to case), or no value when
    /// the file, the key or the value is missing or the file is damaged.
    std::optional<RegistryValue> Query(const std::string& keyPath, const std::string& valueName) const;

    /// Stores the value, replacing one of the same key path and name. Returns false when the file cannot be
    /// written; the old file then stays as it was.
    bool Set(const std::string& keyPath, const std::string& valueName, const RegistryValue& value) const;

    /// Removes the value. Returns true when it existed and the file was written; a missing value changes
    /// nothing.
    bool Delete(const std::string& keyPath, const std::string& valueName) const;

    /// The file the store is kept in.
    const std::filesystem::path& File() const { return file_; }

private:
    std::filesystem::path file_;
};

} // namespace kestrelite
