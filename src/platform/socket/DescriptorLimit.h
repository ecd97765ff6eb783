#pragma once

#include <cstdint>

namespace kestrelite {

/// The most descriptors RaiseDescriptorLimit asks for. Thousands of connections need two descriptors each; far
/// above that only hurts, since child processes inherit the limit and some close every descriptor up to it.
constexpr std::int64_t WantedDescriptorLimit = 1 << 16;

/// Raises the process's soft limit of open descriptors towards its hard limit, up to WantedDescriptorLimit (a soft
/// limit already higher is left alone). Returns the soft limit in force afterwards, or -1 when it cannot be read.
std::int64_t RaiseDescriptorLimit();

} // namespace kestrelite
