#pragma once

// Readers of the small text files of /etc, /proc and /sys that the system query is built on.

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelite {

/// The whole file as text; no value when it cannot be read or holds more than 16 MiB.
std::optional<std::string> ReadSystemFile(const std::filesystem::path& file);

/// The first line of a file, without its line end and surrounding blanks (sysfs attributes).
std::optional<std::string> ReadSystemLine(const std::filesystem::path& file);

/// A whole decimal number, with optional surrounding blanks; no value for anything else or on overflow.
std::optional<std::uint64_t> ParseUnsignedNumber(std::string_view text);

/// A "0x"-prefixed or bare hexadecimal number (sysfs ids such as 0x10de).
std::optional<std::uint32_t> ParseHexNumber(std::string_view text);

/// The variables of an os-release file: KEY=value lines, values unquoted ('...' or "..." with backslash
/// escapes); comments and malformed lines are skipped.
std::map<std::string, std::string> ParseOsRelease(std::string_view text);

/// The numbers of /proc/meminfo in kB ("MemTotal:  8049860 kB" gives MemTotal = 8049860).
std::map<std::string, std::uint64_t> ParseMemInfo(std::string_view text);

/// The blocks of /proc/cpuinfo, one per logical processor: "key : value" pairs, keys and values trimmed.
std::vector<std::map<std::string, std::string>> ParseCpuInfo(std::string_view text);

} // namespace kestrelite
