#pragma once

// Windows paths inside a Wine prefix. The prefix's dosdevices folder holds one symbolic link per drive, named
// by its lower-case letter and a colon ("c:" to ../drive_c, "z:" to /); the rest of a path is looked up
// folder by folder, without regard to case, as Windows names files.

#include <filesystem>
#include <optional>
#include <string_view>

namespace kestrelite {

/// The Linux path of the file or folder that a full Windows path ("C:\Program Files\X\x.exe"; forward slashes
/// too, a drive letter in either case) names in the prefix: the drive's link in prefix/dosdevices, then each
/// component of the rest matched against the entries of its folder: the entry of the same name when there is
/// one, else the first entry (in byte order) whose name differs only in ASCII case. "." and empty components
/// are skipped; ".." goes back one component. No value when the path has no drive letter, the drive is
/// missing, ".." would leave the drive, or a component matches no entry.
std::optional<std::filesystem::path> FindInWinePrefix(const std::filesystem::path& prefix,
                                                      std::string_view windowsPath);

} // namespace kestrelite
