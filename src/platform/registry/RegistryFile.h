#pragma once

// The registry store's file format. All numbers are big-endian:
//   bytes 1-4   magic "KREG"
//   byte  5     format version, 1
//   bytes 6-9   number of values
//   per value:  key path length (2 bytes) and bytes, value name length (2 bytes) and bytes,
//               type (4 bytes), data length (4 bytes) and bytes
// A file that breaks any of these rules, or has bytes after the last value, is damaged and reads as empty.

#include <map>
#include <string>
#include <string_view>
#include <utility>

#include "platform/registry/RegistryValue.h"

namespace kestrelite {

/// One stored value with its key path and name as first written (lookups ignore their case).
struct RegistryEntry {
    std::string keyPath;
    std::string valueName;
    RegistryValue value;

    bool operator==(const RegistryEntry&) const = default;
};

/// The store's values, keyed by the case-folded key path and value name.
using RegistryEntries = std::map<std::pair<std::string, std::string>, RegistryEntry>;

/// The lookup key of a key path and value name: both folded to lower case (ASCII), as the registry compares
/// names without regard to case.
std::pair<std::string, std::string> RegistryLookupKey(std::string_view keyPath, std::string_view valueName);

/// Reads a store file. A damaged file gives an empty set of values; never throws.
RegistryEntries ParseRegistryFile(std::string_view bytes);

/// Writes a store file. Entries whose key path or value name exceeds 65535 bytes, or whose data exceeds
/// 4 GiB - 1, cannot be written and are left out.
std::string SerializeRegistryFile(const RegistryEntries& entries);

} // namespace kestrelite
