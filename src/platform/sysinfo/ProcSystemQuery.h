#pragma once

// The system query on Linux, built over procfs and sysfs:
//   "Win32_operatingsystem": one instance. Caption is PRETTY_NAME of /etc/os-release (or
//     /usr/lib/os-release), "Linux" when neither names one, as the os-release rules say.
//     ServicePackMajorVersion is 0: Linux has no service packs, and 0 is what a system without one reports.
//     FreePhysicalMemory is MemAvailable of /proc/meminfo in kB (MemFree on kernels without it) and
//     TotalVisibleMemorySize is MemTotal; null when the kernel does not give them.
//   "Win32_Processor": one instance per physical package of /proc/cpuinfo, in order. Name is its "model
//     name", else (arm64) the board's name: cpuinfo's "Model" or "Hardware" line, else the devicetree's model.
//     MaxClockSpeed is the rated speed in MHz: base_frequency of the package's first processor's
//     cpufreq folder, else its cpuinfo_max_freq, else the speed the model name states ("@ 2.40GHz"), else
//     cpuinfo's "cpu MHz". CurrentClockSpeed is scaling_cur_freq, else "cpu MHz".
//   "Win32_VideoController": one instance per /sys/class/drm/cardN with a device: the boot VGA card (boot_vga
//     is 1) first, then the others in card order. Name is "Vendor Device" from the PCI ids database
//     (/usr/share/misc/pci.ids or /usr/share/hwdata/pci.ids) or the "vendor:device" ids in hexadecimal;
//     AdapterRAM is the driver's mem_info_vram_total in bytes, else null.
// Every path is taken below a root folder: "/" on a real system, a fixture tree in tests. A query keeps nothing
// but its root, so one query may serve any thread.

#include <filesystem>

#include "platform/sysinfo/SystemQuery.h"

namespace kestrelite {

class ProcSystemQuery : public SystemQuery {
public:
    /// A query over the files below root.
    explicit ProcSystemQuery(std::filesystem::path root = "/");

    /// Instances of "Win32_operatingsystem", "Win32_Processor" or "Win32_VideoController" (names compared
    /// without regard to case); none for any other class.
    std::vector<SystemInstance> InstancesOf(const std::string& className) override;

private:
    std::filesystem::path Below(const std::filesystem::path& absolute) const;
    SystemInstance OperatingSystem() const;
    std::vector<SystemInstance> Processors() const;
    std::vector<SystemInstance> VideoControllers() const;

    std::filesystem::path root_;
};

} // namespace kestrelite
