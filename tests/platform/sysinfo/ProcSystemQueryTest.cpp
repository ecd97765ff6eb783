#include "platform/sysinfo/ProcSystemQuery.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

const std::filesystem::path Fixtures = KESTRELITE_SYSINFO_FIXTURES;

PropertyValue Text(const char* text) {
    return std::string(text);
}
PropertyValue Number(std::uint64_t number) {
    return number;
}
const PropertyValue NullValue = std::monostate{};

void ExpectProperties(const SystemInstance& instance,
                      std::initializer_list<std::pair<const char*, PropertyValue>> expected) {
    for (const auto& [name, value] : expected) {
        SCOPED_TRACE(name);
        EXPECT_EQ(instance.Get(name), value);
    }
}

TEST(ProcSystemQuery, OperatingSystemFromOsReleaseAndMeminfo) {
    ProcSystemQuery desktop(Fixtures / "desktop");
    const std::vector<SystemInstance> os = desktop.InstancesOf("Win32_operatingsystem");
    ASSERT_EQ(os.size(), 1u);
    ExpectProperties(os[0], {{"Caption", Text("Debian GNU/Linux 12 (bookworm)")},
                             {"ServicePackMajorVersion", Number(0)},
                             {"FreePhysicalMemory", Number(262400)},
                             {"TotalVisibleMemorySize", Number(8049860)}});
    // Class and property names compare without regard to case; unknown ones give nothing.
    EXPECT_EQ(desktop.InstancesOf("WIN32_OPERATINGSYSTEM")[0].Get("caption"), os[0].Get("Caption"));
    EXPECT_FALSE(os[0].Get("Version").has_value());
    EXPECT_TRUE(desktop.InstancesOf("Win32_DiskDrive").empty());

    // Single-quoted PRETTY_NAME in /usr/lib/os-release; no MemAvailable on an old kernel.
    const std::vector<SystemInstance> minimal =
        ProcSystemQuery(Fixtures / "minimal").InstancesOf("Win32_OperatingSystem");
    ASSERT_EQ(minimal.size(), 1u);
    ExpectProperties(minimal[0], {{"Caption", Text("Alpine Linux v3.19")},
                                  {"FreePhysicalMemory", Number(524288)},
                                  {"TotalVisibleMemorySize", Number(1048576)}});
}

TEST(ProcSystemQuery, ProcessorsOnePerPackageWithCpufreqSpeeds) {
    const std::vector<SystemInstance> processors = ProcSystemQuery(Fixtures / "desktop").InstancesOf("Win32_Processor");
    ASSERT_EQ(processors.size(), 2u);
    ExpectProperties(processors[0], {{"Name", Text("Intel(R) Xeon(R) CPU E5-2640 v4 @ 2.40GHz")},
                                     {"MaxClockSpeed", Number(3400)},
                                     {"CurrentClockSpeed", Number(1800)}});
    // The second package has a maximum but no current cpufreq value: cpuinfo's "cpu MHz" stands in.
    ExpectProperties(processors[1], {{"Name", Text("Intel(R) Xeon(R) CPU E5-2650 v4 @ 2.20GHz")},
                                     {"MaxClockSpeed", Number(2900)},
                                     {"CurrentClockSpeed", Number(2200)}});
}

TEST(ProcSystemQuery, ProcessorWithoutModelNameOrCpufreq) {
    const std::vector<SystemInstance> processors = ProcSystemQuery(Fixtures / "minimal").InstancesOf("Win32_Processor");
    ASSERT_EQ(processors.size(), 1u);
    // Without cpufreq or a speed in the model name, cpuinfo's "cpu MHz" is the rated speed as well.
    // Nor a model name: the board's "Hardware" line names it.
    ExpectProperties(processors[0],
                     {{"Name", Text("BCM2835")}, {"MaxClockSpeed", Number(1500)}, {"CurrentClockSpeed", Number(1500)}});
}

TEST(ProcSystemQuery, RatedAndCurrentSpeedFromTheBestSourceEachMachineHas) {
    const struct {
        const char* machine;
        std::size_t package;
        std::uint64_t rated, current;
    } cases[] = {
        {"nvidia", 0, 3200, 800},     // base_frequency, not the turbo maximum of cpuinfo_max_freq
        {"amd-intel", 0, 4000, 3900}, // cpuinfo_max_freq where there is no base_frequency
        {"vm", 0, 2100, 2096},        // no cpufreq: "@ 2.10GHz" of the model name, current from "cpu MHz"
        {"vm", 1, 2096, 2096},        // no speed in the model name either: "cpu MHz" for both
        {"arm64", 0, 1800, 600},      // cpufreq without a "cpu MHz" line
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.machine) + " package " + std::to_string(c.package));
        const std::vector<SystemInstance> processors =
            ProcSystemQuery(Fixtures / c.machine).InstancesOf("Win32_Processor");
        ASSERT_GT(processors.size(), c.package);
        ExpectProperties(processors[c.package],
                         {{"MaxClockSpeed", Number(c.rated)}, {"CurrentClockSpeed", Number(c.current)}});
    }
}

TEST(ProcSystemQuery, ProcessorsWithoutAModelNameAreNamedAfterTheBoard) {
    const struct {
        const char* machine;
        const char* name;
    } cases[] = {
        {"arm64", "Raspberry Pi 4 Model B Rev 1.4"},   // cpuinfo's "Model" line before its "Hardware" line
        {"arm64-devicetree", "Pine64 RockPro64 v2.1"}, // neither line: the devicetree's model, without its zero byte
        {"vm", "Intel(R) Xeon(R) Gold 6152 CPU @ 2.10GHz"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        const std::vector<SystemInstance> processors =
            ProcSystemQuery(Fixtures / c.machine).InstancesOf("Win32_Processor");
        ASSERT_FALSE(processors.empty());
        ExpectProperties(processors[0], {{"Name", Text(c.name)}});
    }
}

TEST(ProcSystemQuery, VideoControllersInCardOrderWithNamesFromThePciDatabase) {
    const std::vector<SystemInstance> cards =
        ProcSystemQuery(Fixtures / "desktop").InstancesOf("Win32_VideoController");
    ASSERT_EQ(cards.size(), 2u);
    ExpectProperties(cards[0], {{"Name", Text("Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere [Radeon RX "
                                              "470/480/570/570X/580/580X/590]")},
                                {"AdapterRAM", Number(8589934592)}});
    // A device the database does not list shows its ids; no VRAM figure gives null.
    ExpectProperties(cards[1], {{"Name", Text("8086:3e92")}, {"AdapterRAM", NullValue}});

    const std::vector<SystemInstance> minimal =
        ProcSystemQuery(Fixtures / "minimal").InstancesOf("Win32_VideoController");
    ASSERT_EQ(minimal.size(), 1u);
    ExpectProperties(minimal[0], {{"Name", Text("Red Hat, Inc. Virtio 1.0 GPU")}, {"AdapterRAM", NullValue}});
}

TEST(ProcSystemQuery, BootCardFirstWithMemoryFromTheDriverOnly) {
    const struct {
        const char* machine;
        std::vector<std::pair<const char*, PropertyValue>> cards; // name and AdapterRAM, in the order listed
    } cases[] = {
        // The Intel card (card0) showed the firmware's screen; amdgpu gives the AMD card's total, and the Intel
        // card's 256 MiB memory window is no memory figure.
        {"amd-intel", {{"8086:3e92", NullValue}, {"1002:67df", Number(8589934592)}}},
        // Card1 showed the screen: it comes first, ahead of card0.
        {"amd-intel-boot-on-amd", {{"1002:67df", Number(8589934592)}, {"8086:3e92", NullValue}}},
        // No VRAM total from the driver: BAR1's 16 GiB window says nothing of the card's memory.
        {"nvidia", {{"10de:2204", NullValue}}},
        // No boot_vga files: card order; neither driver gives a total.
        {"vm", {{"1b36:0100", NullValue}, {"1af4:1050", NullValue}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        const std::vector<SystemInstance> cards =
            ProcSystemQuery(Fixtures / c.machine).InstancesOf("Win32_VideoController");
        ASSERT_EQ(cards.size(), c.cards.size());
        for (std::size_t i = 0; i < cards.size(); ++i) {
            SCOPED_TRACE(i);
            ExpectProperties(cards[i], {{"Name", Text(c.cards[i].first)}, {"AdapterRAM", c.cards[i].second}});
        }
    }
}

TEST(ProcSystemQuery, EmptyRootGivesTheDefaultsOnly) {
    const test::TemporaryFolder root;
    ProcSystemQuery query(root.Path());
    const std::vector<SystemInstance> os = query.InstancesOf("Win32_operatingsystem");
    ASSERT_EQ(os.size(), 1u);
    ExpectProperties(os[0], {{"Caption", Text("Linux")},
                             {"ServicePackMajorVersion", Number(0)},
                             {"FreePhysicalMemory", NullValue},
                             {"TotalVisibleMemorySize", NullValue}});
    EXPECT_TRUE(query.InstancesOf("Win32_Processor").empty());
    EXPECT_TRUE(query.InstancesOf("Win32_VideoController").empty());
}

TEST(ProcSystemQuery, ThisMachineAnswersWithoutFailing) {
    ProcSystemQuery machine;
    const std::vector<SystemInstance> os = machine.InstancesOf("Win32_operatingsystem");
    ASSERT_EQ(os.size(), 1u);
    const std::optional<PropertyValue> total = os[0].Get("TotalVisibleMemorySize");
    ASSERT_TRUE(total.has_value());
    ASSERT_TRUE(std::holds_alternative<std::uint64_t>(*total));
    EXPECT_GT(std::get<std::uint64_t>(*total), 0u);
}

} // namespace
} // namespace kestrelite
