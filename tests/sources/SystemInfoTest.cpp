/*
 * Checks the number texts of the system values and the readers that fill memory, video, processor
 * and system values from a system query. TableQuery answers class lookups from a map of instances
 * and counts each lookup, or throws when told to fail, so tests can set null or missing properties
 * and see which values change. ProcSystemQuery runs the same readers over saved machine folders.
 * The number helpers write the shortest decimal form with the user's separator, and NumberFromText
 * reads a text back only with the separator it was written with, which the memory difference
 * relies on.
 */
#include "sources/SystemInfo.h"

#include <map>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/sysinfo/ProcSystemQuery.h"
#include "sources/NumberText.h"

namespace kestrelite {
namespace {

// Folder with one saved machine tree per subfolder, given by the build.
const std::string SysinfoFixtures = KESTRELITE_SYSINFO_FIXTURES;

// A system query that answers from a table, or fails when told to.
class TableQuery : public SystemQuery {
public:
    // A failing query throws before it counts, so queries shows only lookups that were answered;
    // an unknown class gives an empty list.
    std::vector<SystemInstance> InstancesOf(const std::string& className) override {
        if (fails) {
            throw std::runtime_error("no system management service");
        }
        ++queries[className];
        const auto found = classes.find(className);
        return found != classes.end() ? found->second : std::vector<SystemInstance>{};
    }

    // Appends a blank instance to the class and returns it for setting properties; instances keep
    // the order they were added in, which the first-controller and first-processor tests rely on.
    // The reference stays valid only until the next Add to the same class, since emplace_back may
    // move the vector's elements.
    SystemInstance& Add(const std::string& className) { return classes[className].emplace_back(); }

    std::map<std::string, std::vector<SystemInstance>> classes;
    std::map<std::string, int> queries;
    bool fails = false;
};

// 7861.2 - 256.2 and 0.1 + 0.2 are not exact in binary, yet they give 7605 and 0.3, so the
// shortest form hides the rounding error.
TEST(NumberText, ShortestFormWithAPoint) {
    const struct {
        double value;
        const char* text;
    } cases[] = {{256.2, "256.2"},
                 {512, "512"},
                 {7861.2 - 256.2, "7605"},
                 {0.1 + 0.2, "0.3"},
                 {-5.5, "-5.5"},
                 {0, "0"},
                 {123456789012345.0, "123456789012345"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NumberText(c.value, "."), c.text);
    }
}

// Kilobytes are divided by 1024 and rounded to one decimal, ties to even: 262400 / 1024 is exactly
// 256.25, 51 / 1024 = 0.0498 gives 0, and 52 / 1024 = 0.0508 gives 0.1.
TEST(NumberText, MegabytesRoundTiesToEven) {
    const struct {
        std::uint64_t kilobytes;
        const char* text;
    } cases[] = {
        {262400, "256.2"}, // 256.25: tie, 2 is even
        {262912, "256.8"}, // 256.75: tie, 7 is odd
        {524288, "512"},   {0, "0"},      {51, "0"},           {52, "0.1"},
        {1075, "1"},       {1126, "1.1"}, {8049860, "7861.2"}, {UINT64_MAX, "18014398509481984"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kilobytes);
        EXPECT_EQ(MegabytesText(c.kilobytes, "."), c.text);
    }
}

// Bytes are not divided by 2^20 here: 64 MiB reads 64.3 and 8 GiB reads 8227.7.
TEST(NumberText, VideoMemoryUsesItsOwnDivisor) {
    const struct {
        std::uint64_t bytes;
        const char* text;
    } cases[] = {
        {64ull << 20, "64.3"},         {128ull << 20, "128.6"}, {32ull << 20, "32.1"}, {8ull << 30, "8227.7"}, {0, "0"},
        {UINT64_MAX, "17668753518771"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(VideoMemoryText(c.bytes, "."), c.text);
    }
}

// The user's decimal separator stands wherever a decimal is shown, whatever its length, and nowhere else.
TEST(NumberText, DecimalsWithTheUsersSeparator) {
    const std::string arabic = "\xD9\xAB"; // U+066B ARABIC DECIMAL SEPARATOR
    const struct {
        const char* label;
        std::string separator;
        std::string number, tenths, whole, megabytes, video;
    } cases[] = {
        {"point", ".", "256.2", "256.2", "512", "7861.2", "64.3"},
        {"comma", ",", "256,2", "256,2", "512", "7861,2", "64,3"},
        {"two bytes", arabic, "256" + arabic + "2", "256" + arabic + "2", "512", "7861" + arabic + "2",
         "64" + arabic + "3"},
    };
    // TenthsText takes whole tenths, so 5120 is exactly 512 and gets no separator, the same as
    // NumberText(512).
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(NumberText(256.2, c.separator), c.number);
        EXPECT_EQ(TenthsText(2562, c.separator), c.tenths);
        EXPECT_EQ(TenthsText(5120, c.separator), c.whole);
        EXPECT_EQ(NumberText(512, c.separator), c.whole);
        EXPECT_EQ(MegabytesText(8049860, c.separator), c.megabytes);
        EXPECT_EQ(VideoMemoryText(64ull << 20, c.separator), c.video);
    }
}

// Only the given separator counts as the decimal mark: text with the other one, two separators,
// nothing but a separator, an empty text or a unit after the number gives nullopt.
TEST(NumberText, ReadBackWithTheSeparatorItWasWrittenWith) {
    const struct {
        const char* text;
        const char* separator;
        std::optional<double> value;
    } cases[] = {
        {"256.2", ".", 256.2},
        {"256,2", ",", 256.2},
        {"512", ",", 512},
        {"-5,5", ",", -5.5},
        {"256\xD9\xAB"
         "2",
         "\xD9\xAB", 256.2},
        {"256,2", ".", std::nullopt},
        {"256.2", ",", std::nullopt},
        {"1,2,3", ",", std::nullopt},
        {"", ",", std::nullopt},
        {",", ",", std::nullopt},
        {"7 MB", ".", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " with " + c.separator);
        EXPECT_EQ(NumberFromText(c.text, c.separator), c.value);
    }
}

// Both figures are in kilobytes: 262400 is 256.2 and 8049860 is 7861.2, and used is their
// difference, 7605.
TEST(SystemInfo, MemoryFiguresAndTheirDifference) {
    TableQuery query;
    SystemInstance& os = query.Add("Win32_operatingsystem");
    os.Set("FreePhysicalMemory", std::uint64_t{262400});
    os.Set("TotalVisibleMemorySize", std::uint64_t{8049860});
    LiveValues live;
    ReadMemoryInfo(query, live, ".");
    EXPECT_EQ(live.Get(LiveValue::FreeMemory), "256.2");
    EXPECT_EQ(live.Get(LiveValue::TotalMemory), "7861.2");
    EXPECT_EQ(live.Get(LiveValue::UsedMemory), "7605");

    // A null free figure keeps the old text, and the difference is made from the texts as they stand.
    os.Set("FreePhysicalMemory", std::monostate{});
    os.Set("TotalVisibleMemorySize", std::uint64_t{524288});
    ReadMemoryInfo(query, live, ".");
    EXPECT_EQ(live.Get(LiveValue::FreeMemory), "256.2");
    // Used is 512 - 256.2 = 255.8, made from the kept free text rather than the null figure.
    EXPECT_EQ(live.Get(LiveValue::UsedMemory), "255.8");
}

TEST(SystemInfo, MemoryFiguresAndTheirDifferenceWithADecimalComma) {
    TableQuery query;
    SystemInstance& os = query.Add("Win32_operatingsystem");
    os.Set("FreePhysicalMemory", std::uint64_t{262400});
    os.Set("TotalVisibleMemorySize", std::uint64_t{8049860});
    LiveValues live;
    ReadMemoryInfo(query, live, ",");
    EXPECT_EQ(live.Get(LiveValue::FreeMemory), "256,2");
    EXPECT_EQ(live.Get(LiveValue::TotalMemory), "7861,2");
    // 7605 is whole, so it gets no comma.
    EXPECT_EQ(live.Get(LiveValue::UsedMemory), "7605");

    // The difference is read back from texts with commas, and written with one.
    os.Set("FreePhysicalMemory", std::monostate{});
    os.Set("TotalVisibleMemorySize", std::uint64_t{524288});
    ReadMemoryInfo(query, live, ",");
    EXPECT_EQ(live.Get(LiveValue::UsedMemory), "255,8");
}

// The comma shows only where a decimal is: the speed 2096mhz has none, while the second fixture's
// video memory has one.
TEST(SystemInfo, SetVarsWithADecimalCommaOnAVirtualMachine) {
    ProcSystemQuery query(SysinfoFixtures + "/vm");
    LiveValues live;
    SetVars(query, live, ",", {});
    EXPECT_EQ(live.Get(LiveValue::VideoMemory), "") << "the virtual card's driver tells no memory";
    EXPECT_EQ(live.Get(LiveValue::CpuSpeed), "2096mhz");

    ProcSystemQuery amd(SysinfoFixtures + "/amd-intel-boot-on-amd");
    SetVars(amd, live, ",", {});
    EXPECT_EQ(live.Get(LiveValue::VideoMemory), "8227,7");
}

// Without a free figure no difference can be made, so used stays empty rather than equal to the
// total.
TEST(SystemInfo, NoFreeMemoryYetMeansNoDifference) {
    TableQuery query;
    query.Add("Win32_operatingsystem").Set("TotalVisibleMemorySize", std::uint64_t{524288});
    LiveValues live;
    ReadMemoryInfo(query, live, ".");
    EXPECT_EQ(live.Get(LiveValue::TotalMemory), "512");
    EXPECT_EQ(live.Get(LiveValue::FreeMemory), "");
    EXPECT_EQ(live.Get(LiveValue::UsedMemory), "");
}

TEST(SystemInfo, BothVideoValuesDescribeTheFirstControllerAndMissingMemoryIsSkipped) {
    TableQuery query;
    SystemInstance& first = query.Add("Win32_VideoController");
    first.Set("Name", std::string("First Card"));
    first.Set("AdapterRAM", std::monostate{});
    SystemInstance& second = query.Add("Win32_VideoController");
    second.Set("Name", std::string("Second Card"));
    second.Set("AdapterRAM", std::uint64_t{64ull << 20});
    LiveValues live;
    live.Set(LiveValue::VideoMemory, "old");
    ReadVideoInfo(query, live, ".");
    EXPECT_EQ(live.Get(LiveValue::VideoName), "First Card");
    // The first controller's null memory keeps the old text, even though the second controller has
    // a figure.
    EXPECT_EQ(live.Get(LiveValue::VideoMemory), "old");

    TableQuery lone;
    lone.Add("Win32_VideoController").Set("Name", std::string("Only Card"));
    LiveValues fresh;
    // A controller with no memory property at all leaves a fresh VideoMemory empty.
    ReadVideoInfo(lone, fresh, ".");
    EXPECT_EQ(fresh.Get(LiveValue::VideoName), "Only Card");
    EXPECT_EQ(fresh.Get(LiveValue::VideoMemory), "");
}

TEST(SystemInfo, VideoValuesOfTheBootCardOnRealMachines) {
    const struct {
        const char* machine;
        const char* name;
        const char* memory;
    } cases[] = {// The Intel card's driver tells no memory; its 256 MiB memory window is no figure for it.
                 {"amd-intel", "8086:3e92", ""},
                 {"amd-intel-boot-on-amd", "1002:67df", "8227.7"},
                 {"nvidia", "10de:2204", ""},
                 {"vm", "1b36:0100", ""},
                 {"arm64", "", ""}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        ProcSystemQuery query(SysinfoFixtures + "/" + c.machine);
        LiveValues live;
        SetVars(query, live, ".", {});
        EXPECT_EQ(live.Get(LiveValue::VideoName), c.name);
        EXPECT_EQ(live.Get(LiveValue::VideoMemory), c.memory);
    }
}

// A null speed still gets the mhz suffix with no number, while a missing property leaves the old
// text; the second processor instance's name never shows, so only the first is read.
TEST(SystemInfo, ProcessorSpeedsEndInMhz) {
    const struct {
        const char* label;
        std::optional<PropertyValue> max, current;
        const char* maxText;
        const char* currentText;
    } cases[] = {
        {"numbers", PropertyValue(std::uint64_t{1800}), PropertyValue(std::uint64_t{1800}), "1800mhz", "1800mhz"},
        {"null speeds", PropertyValue(), PropertyValue(), "mhz", "mhz"},
        {"missing properties", std::nullopt, std::nullopt, "old", "old"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TableQuery query;
        SystemInstance& cpu = query.Add("Win32_Processor");
        cpu.Set("Name", std::string("Model X"));
        if (c.max) {
            cpu.Set("MaxClockSpeed", *c.max);
        }
        if (c.current) {
            cpu.Set("CurrentClockSpeed", *c.current);
        }
        query.Add("Win32_Processor").Set("Name", std::string("Second package"));
        LiveValues live;
        live.Set(LiveValue::CpuMaxSpeed, "old");
        live.Set(LiveValue::CpuSpeed, "old");
        ReadCpuInfo(query, live);
        EXPECT_EQ(live.Get(LiveValue::CpuModel), "Model X");
        EXPECT_EQ(live.Get(LiveValue::CpuMaxSpeed), c.maxText);
        EXPECT_EQ(live.Get(LiveValue::CpuSpeed), c.currentText);
    }
}

// ReadCpuSpeed sets only CpuSpeed and leaves the maximum speed and the model empty.
TEST(SystemInfo, CpuSpeedAloneChangesOnlyTheCurrentSpeed) {
    TableQuery query;
    SystemInstance& cpu = query.Add("Win32_Processor");
    cpu.Set("Name", std::string("Model X"));
    cpu.Set("MaxClockSpeed", std::uint64_t{3400});
    cpu.Set("CurrentClockSpeed", std::uint64_t{1200});
    LiveValues live;
    ReadCpuSpeed(query, live);
    EXPECT_EQ(live.Get(LiveValue::CpuSpeed), "1200mhz");
    EXPECT_EQ(live.Get(LiveValue::CpuMaxSpeed), "");
    EXPECT_EQ(live.Get(LiveValue::CpuModel), "");
}

// The throwing query leaves FreeMemory as set and every other value empty, and SetVars returns
// normally instead of passing the exception on.
TEST(SystemInfo, FailingQueriesLeaveValuesAsTheyWere) {
    TableQuery query;
    query.fails = true;
    LiveValues live;
    live.Set(LiveValue::FreeMemory, "1");
    SetVars(query, live, ".", {});
    EXPECT_EQ(live.Get(LiveValue::FreeMemory), "1");
    for (const LiveValue value :
         {LiveValue::TotalMemory, LiveValue::UsedMemory, LiveValue::VideoName, LiveValue::CpuModel, LiveValue::CpuSpeed,
          LiveValue::OsName, LiveValue::ServicePack}) {
        SCOPED_TRACE(static_cast<int>(value));
        EXPECT_EQ(live.Get(value), "");
    }
}

// The desktop fixture gives the same memory figures as the table tests, 256.2, 7861.2 and 7605,
// and a service pack of 0.
TEST(SystemInfo, SetVarsOverTheLinuxQuery) {
    ProcSystemQuery query(SysinfoFixtures + "/desktop");
    LiveValues live;
    SetVars(query, live, ".", {});
    EXPECT_EQ(live.Get(LiveValue::FreeMemory), "256.2");
    EXPECT_EQ(live.Get(LiveValue::TotalMemory), "7861.2");
    EXPECT_EQ(live.Get(LiveValue::UsedMemory), "7605");
    EXPECT_EQ(live.Get(LiveValue::VideoName),
              "Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere [Radeon RX 470/480/570/570X/580/580X/590]");
    EXPECT_EQ(live.Get(LiveValue::VideoMemory), "8227.7");
    EXPECT_EQ(live.Get(LiveValue::CpuModel), "Intel(R) Xeon(R) CPU E5-2640 v4 @ 2.40GHz");
    EXPECT_EQ(live.Get(LiveValue::CpuMaxSpeed), "3400mhz");
    EXPECT_EQ(live.Get(LiveValue::CpuSpeed), "1800mhz");
    EXPECT_EQ(live.Get(LiveValue::OsName), "Debian GNU/Linux 12 (bookworm)");
    EXPECT_EQ(live.Get(LiveValue::ServicePack), "0");
}

// Machines with and without cpufreq data; the minimal one gives the same speed for maximum and
// current.
TEST(SystemInfo, ProcessorSpeedsOnMachinesWithAndWithoutCpufreq) {
    const struct {
        const char* machine;
        const char* maxText;
        const char* currentText;
    } cases[] = {{"nvidia", "3200mhz", "800mhz"},
                 {"amd-intel", "4000mhz", "3900mhz"},
                 {"vm", "2100mhz", "2096mhz"},
                 {"arm64", "1800mhz", "600mhz"},
                 {"minimal", "1500mhz", "1500mhz"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        ProcSystemQuery query(SysinfoFixtures + "/" + c.machine);
        LiveValues live;
        SetVars(query, live, ".", {});
        EXPECT_EQ(live.Get(LiveValue::CpuMaxSpeed), c.maxText);
        EXPECT_EQ(live.Get(LiveValue::CpuSpeed), c.currentText);
    }
}

TEST(SystemInfo, ProcessorModelOnArmBoards) {
    const struct {
        const char* machine;
        const char* model;
    } cases[] = {{"arm64", "Raspberry Pi 4 Model B Rev 1.4"},
                 {"arm64-devicetree", "Pine64 RockPro64 v2.1"},
                 {"minimal", "BCM2835"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.machine);
        ProcSystemQuery query(SysinfoFixtures + "/" + c.machine);
        LiveValues live;
        SetVars(query, live, ".", {});
        EXPECT_EQ(live.Get(LiveValue::CpuModel), c.model);
    }
}

// SetVars looks up the operating-system class twice and the other two once each, even when every
// lookup comes back empty, so a change in the readers' order or count shows here.
TEST(SystemInfo, SetVarsAsksEachClassInTheReadersOrder) {
    TableQuery query;
    LiveValues live;
    SetVars(query, live, ".", {});
    EXPECT_EQ(query.queries["Win32_operatingsystem"], 2);
    EXPECT_EQ(query.queries["Win32_VideoController"], 1);
    EXPECT_EQ(query.queries["Win32_Processor"], 1);
}

} // namespace
} // namespace kestrelite
