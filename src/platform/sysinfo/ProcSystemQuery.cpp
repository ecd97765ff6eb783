#include "platform/sysinfo/ProcSystemQuery.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/sysinfo/PciIds.h"
#include "platform/sysinfo/ProcessorFacts.h"
#include "platform/sysinfo/SystemTextFiles.h"

namespace kestrelite {
namespace {

bool SameName(std::string_view a, std::string_view b) {
    const CaseInsensitiveLess less;
    return !less(a, b) && !less(b, a);
}

// A cpufreq file's kHz as whole MHz, rounded to the nearest; no value when missing or not a number.
std::optional<std::uint64_t> KilohertzFileAsMegahertz(const std::filesystem::path& file) {
    const std::optional<std::string> text = ReadSystemLine(file);
    const std::optional<std::uint64_t> khz = text ? ParseUnsignedNumber(*text) : std::nullopt;
    if (!khz || *khz > UINT64_MAX - 500) {
        return std::nullopt;
    }
    return (*khz + 500) / 1000;
}

PropertyValue NumberOrNull(std::optional<std::uint64_t> number) {
    return number ? PropertyValue(*number) : PropertyValue();
}

// A devicetree string property: its text without the terminating zero bytes; no value when missing or empty.
std::optional<std::string> DeviceTreeText(const std::filesystem::path& file) {
    std::optional<std::string> text = ReadSystemFile(file);
    if (!text) {
        return std::nullopt;
    }
    while (!text->empty() && (text->back() == '\0' || text->back() == '\n')) {
        text->pop_back();
    }
    if (text->empty()) {
        return std::nullopt;
    }
    return text;
}

// The number N of a "cardN" entry; no value for connectors ("card0-HDMI-A-1") and other entries.
std::optional<std::uint64_t> CardNumber(const std::string& name) {
    if (name.size() <= 4 || name.compare(0, 4, "card") != 0) {
        return std::nullopt;
    }
    return ParseUnsignedNumber(std::string_view(name).substr(4));
}

} // namespace

ProcSystemQuery::ProcSystemQuery(std::filesystem::path root) : root_(std::move(root)) {}

std::filesystem::path ProcSystemQuery::Below(const std::filesystem::path& absolute) const {
    return root_ / absolute.relative_path();
}

std::vector<SystemInstance> ProcSystemQuery::InstancesOf(const std::string& className) {
    if (SameName(className, "Win32_operatingsystem")) {
        return {OperatingSystem()};
    }
    if (SameName(className, "Win32_Processor")) {
        return Processors();
    }
    if (SameName(className, "Win32_VideoController")) {
        return VideoControllers();
    }
    return {};
}

SystemInstance ProcSystemQuery::OperatingSystem() const {
    SystemInstance os;
    std::optional<std::string> release = ReadSystemFile(Below("/etc/os-release"));
    if (!release) {
        release = ReadSystemFile(Below("/usr/lib/os-release"));
    }
    const std::map<std::string, std::string> variables = release ? ParseOsRelease(*release) : decltype(variables){};
    const auto pretty = variables.find("PRETTY_NAME");
    os.Set("Caption", pretty != variables.end() ? pretty->second : "Linux");
    os.Set("ServicePackMajorVersion", std::uint64_t{0});

    const std::optional<std::string> meminfo = ReadSystemFile(Below("/proc/meminfo"));
    const std::map<std::string, std::uint64_t> memory = meminfo ? ParseMemInfo(*meminfo) : decltype(memory){};
    const auto number = [&memory](const char* name) -> PropertyValue {
        const auto found = memory.find(name);
        return found != memory.end() ? PropertyValue(found->second) : PropertyValue();
    };
    // MemAvailable counts the caches the kernel gives back on demand: what a program can really still get.
    os.Set("FreePhysicalMemory", memory.count("MemAvailable") != 0 ? number("MemAvailable") : number("MemFree"));
    os.Set("TotalVisibleMemorySize", number("MemTotal"));
    return os;
}

std::vector<SystemInstance> ProcSystemQuery::Processors() const {
    const std::optional<std::string> cpuinfo = ReadSystemFile(Below("/proc/cpuinfo"));
    if (!cpuinfo) {
        return {};
    }
    const std::vector<std::map<std::string, std::string>> blocks = ParseCpuInfo(*cpuinfo);
    // Processors without a model name (arm64) are named after the board they sit on.
    std::optional<std::string> machineName = CpuinfoMachineName(blocks);
    if (!machineName) {
        machineName = DeviceTreeText(Below("/sys/firmware/devicetree/base/model"));
    }
    std::vector<SystemInstance> processors;
    std::vector<std::string> packagesSeen;
    for (const auto& block : blocks) {
        const auto processorNumber = block.find("processor");
        if (processorNumber == block.end()) {
            continue; // the machine-wide lines some architectures append
        }
        const auto package = block.find("physical id");
        const std::string packageId = package != block.end() ? package->second : "";
        if (std::find(packagesSeen.begin(), packagesSeen.end(), packageId) != packagesSeen.end()) {
            continue;
        }
        packagesSeen.push_back(packageId);

        SystemInstance processor;
        const auto model = block.find("model name");
        if (model != block.end()) {
            processor.Set("Name", model->second);
        } else {
            processor.Set("Name", machineName ? PropertyValue(*machineName) : PropertyValue());
        }
        const std::filesystem::path cpufreq =
            Below("/sys/devices/system/cpu") / ("cpu" + processorNumber->second) / "cpufreq";
        // The rated speed: the base frequency where the driver tells it apart from the turbo maximum.
        std::optional<std::uint64_t> rated = KilohertzFileAsMegahertz(cpufreq / "base_frequency");
        if (!rated) {
            rated = KilohertzFileAsMegahertz(cpufreq / "cpuinfo_max_freq");
        }
        if (!rated && model != block.end()) {
            rated = ModelNameMegahertz(model->second);
        }
        if (!rated) {
            rated = CpuinfoMegahertz(block);
        }
        processor.Set("MaxClockSpeed", NumberOrNull(rated));
        std::optional<std::uint64_t> current = KilohertzFileAsMegahertz(cpufreq / "scaling_cur_freq");
        if (!current) {
            current = CpuinfoMegahertz(block);
        }
        processor.Set("CurrentClockSpeed", NumberOrNull(current));
        processors.push_back(std::move(processor));
    }
    return processors;
}

std::vector<SystemInstance> ProcSystemQuery::VideoControllers() const {
    std::vector<std::pair<std::uint64_t, std::filesystem::path>> cards;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(Below("/sys/class/drm"), error)) {
        const std::optional<std::uint64_t> number = CardNumber(entry.path().filename().string());
        if (number && std::filesystem::is_directory(entry.path() / "device", error)) {
            cards.emplace_back(*number, entry.path() / "device");
        }
    }
    std::sort(cards.begin(), cards.end());
    // The card the firmware showed its screen on comes first: the one the machine is said to have.
    std::stable_partition(cards.begin(), cards.end(),
                          [](const auto& card) { return ReadSystemLine(card.second / "boot_vga") == "1"; });

    std::optional<std::string> database;
    bool databaseRead = false;
    std::vector<SystemInstance> controllers;
    for (const auto& [number, device] : cards) {
        SystemInstance controller;
        const std::optional<std::string> vendorText = ReadSystemLine(device / "vendor");
        const std::optional<std::string> deviceText = ReadSystemLine(device / "device");
        const std::uint32_t vendorId = vendorText ? ParseHexNumber(*vendorText).value_or(0) : 0;
        const std::uint32_t deviceId = deviceText ? ParseHexNumber(*deviceText).value_or(0) : 0;
        PropertyValue name;
        // Vendor id 0 is no vendor: the device gave no usable ids.
        if (vendorId != 0) {
            if (!databaseRead) {
                database = ReadSystemFile(Below("/usr/share/misc/pci.ids"));
                if (!database) {
                    database = ReadSystemFile(Below("/usr/share/hwdata/pci.ids"));
                }
                databaseRead = true;
            }
            std::optional<std::string> known = database ? PciDeviceName(*database, vendorId, deviceId) : std::nullopt;
            if (!known) {
                char ids[16];
                std::snprintf(ids, sizeof ids, "%04x:%04x", vendorId, deviceId);
                known = ids;
            }
            name = *known;
        }
        controller.Set("Name", name);
        const std::optional<std::string> vram = ReadSystemLine(device / "mem_info_vram_total");
        // Only the driver knows the card's memory: a PCI memory window tells only how much of it the processor
        // sees at once (256 MiB of an 8 GiB card), so without the driver's total the value stays empty.
        const std::optional<std::uint64_t> bytes = vram ? ParseUnsignedNumber(*vram) : std::nullopt;
        controller.Set("AdapterRAM", bytes ? PropertyValue(*bytes) : PropertyValue());
        controllers.push_back(std::move(controller));
    }
    return controllers;
}

} // namespace kestrelite
