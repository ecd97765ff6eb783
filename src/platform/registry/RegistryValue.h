#pragma once

// A typed registry value as the store keeps it.

#include <cstdint>
#include <string>

namespace kestrelite {

/// The value types the store knows by name; any other 32-bit type number is kept as it is.
enum class RegistryType : std::uint32_t {
    String = 1,       // REG_SZ: text
    ExpandString = 2, // REG_EXPAND_SZ: text with %VARIABLE% references
    Binary = 3,       // REG_BINARY: raw bytes
    Number = 4        // REG_DWORD: 32-bit little-endian number
};

/// A value's type and its data bytes, exactly as written (text may or may not end with a zero byte).
struct RegistryValue {
    RegistryType type = RegistryType::String;
    std::string data;

    bool operator==(const RegistryValue&) const = default;
};

} // namespace kestrelite
