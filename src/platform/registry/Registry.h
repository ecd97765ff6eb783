#pragma once

// Text values under the current user, as the rest of the program reads and writes them. On Linux one value
// lives in a real place: the start-up entry ("Software\Microsoft\Windows\CurrentVersion\Run", value
// "Kestrelite") is the XDG autostart file. Every other value lives in the typed store of RegistryStore. Key paths and
// value names compare without regard to case. No operation reports a failure.

#include <cstdint>
#include <optional>
#include <string>

namespace kestrelite {

/// A registry root; the program only ever uses the current user's.
enum class RegistryRoot : std::uint32_t { CurrentUser = 0x80000001 };

/// The text of a REG_SZ value, cut before its first zero byte. No value when the key or the value is missing,
/// the value has another type, or the root is not CurrentUser. The value name "" is the key's default value.
std::optional<std::string> GetRegString(RegistryRoot root, const std::string& keyPath, const std::string& valueName);

/// Writes data as a REG_SZ value without a terminating zero byte, creating the key when needed. Failures do
/// nothing visible.
void SetRegString(RegistryRoot root, const std::string& keyPath, const std::string& valueName, const std::string& data);

/// Removes the value; a missing value changes nothing.
void DeleteRegValue(RegistryRoot root, const std::string& keyPath, const std::string& valueName);

} // namespace kestrelite
