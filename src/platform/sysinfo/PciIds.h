#pragma once

// Names of PCI devices from the PCI ids database (pci.ids).

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

/// "Vendor name Device name" for the vendor and device ids, as listed in a pci.ids text; no value when the
/// database lists no such device.
std::optional<std::string> PciDeviceName(std::string_view database, std::uint32_t vendor, std::uint32_t device);

} // namespace kestrelite
