#pragma once

// Whether a Windows program runs under Wine, seen from /proc: Wine names each process after its executable's
// file name (as the kernel keeps it, cut to 15 bytes) and maps the executable's file, so a process of the
// program has that name and the file among its mappings. Only this user's processes show their mappings.

#include <filesystem>

namespace kestrelite {

/// Whether a process of this user runs the Windows program whose Linux path is program. procRoot stands for
/// /proc. Looks at each process's name first and reads the mappings only of those with the program's name.
bool WineProgramRuns(const std::filesystem::path& program, const std::filesystem::path& procRoot = "/proc");

} // namespace kestrelite
