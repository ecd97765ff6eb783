#pragma once

// The address regions of a PCI device, from its sysfs "resource" file.

#include <cstdint>
#include <optional>
#include <string_view>

namespace kestrelite {

/// The size in bytes of the largest memory region among the device's six base address registers. Each line of
/// the file is "start end flags" in hexadecimal ("0x00000000c0000000 0x00000000cfffffff 0x000000000014220c");
/// a region counts when its flags mark memory and its start and end are set. No value when none counts.
std::optional<std::uint64_t> LargestPciMemoryRegion(std::string_view resource);

} // namespace kestrelite
