#pragma once

// String values in Wine's registry files (user.reg holds HKEY_CURRENT_USER, system.reg HKEY_LOCAL_MACHINE).
// A file is text: a section header per key, "[Software\\Vendor\\Key] 1234567890" (the key escaped, the time
// of its last change after it), then one line per value: @="..." for the default value, "name"="..." for a
// named one. Strings are escaped the way Wine writes them: \\ \" \[ \], C escapes (\n \r \t \0 ...), octal
// \ooo and \xHHHH for UTF-16 code units (a character above U+FFFF as two of them, a surrogate pair).

#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

/// The largest registry file read; a real user.reg holds well under a tenth of this.
inline constexpr std::size_t MaxWineRegistryBytes = 64 * 1024 * 1024;

/// The text of a string value in the text of a registry file, as UTF-8, cut before its first zero character:
/// a REG_SZ value ("...") or a REG_EXPAND_SZ value (str(2):"...", its %variables% left as they are). keyPath is
/// relative to the file's root, its keys joined by single backslashes ("Software\Vendor\Key"); an empty
/// valueName asks for the default value (@). Key paths and value names compare without regard to ASCII case.
/// When the value is written more than once, the last one counts, as when Wine loads the file. No value when
/// the key or the value is missing, the value is of another type (dword, hex), or its line does not read as
/// Wine writes it (an unclosed quote, a header without its "]"). An unpaired surrogate becomes U+FFFD.
std::optional<std::string> FindWineRegString(std::string_view fileText, std::string_view keyPath,
                                             std::string_view valueName);

/// FindWineRegString over a registry file; no value when it cannot be read or is larger than
/// MaxWineRegistryBytes.
std::optional<std::string> ReadWineRegString(const std::filesystem::path& file, std::string_view keyPath,
                                             std::string_view valueName);

} // namespace kestrelite
