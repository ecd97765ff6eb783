#pragma once

// Whether a Windows executable is a 32- or a 64-bit program, from the machine field of its PE header.

#include <filesystem>
#include <optional>

#include "platform/wine/WineLaunch.h"

namespace kestrelite {

/// Win32 for an i386 image, Win64 for an x86-64 one; nothing when the file cannot be read, is no PE image or
/// is made for another machine. Reads only the headers, never past the file's end.
std::optional<WineBitness> ReadPeBitness(const std::filesystem::path& file);

} // namespace kestrelite
