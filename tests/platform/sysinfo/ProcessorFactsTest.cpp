/*
 * Table-driven checks of three processor-fact helpers. ModelNameMegahertz pulls a clock speed out
 * of a model-name string. CpuinfoMegahertz rounds the cpu MHz value of one cpuinfo block.
 * CpuinfoMachineName picks a board name from the cpuinfo blocks that describe the whole machine.
 * Each case runs under SCOPED_TRACE so a failure names its input.
 */
#include "platform/sysinfo/ProcessorFacts.h"

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

// Only the text after '@' counts: the Pentium M name gives 1733 from its trailing 1.733ghz, not
// 1730 from the earlier 1.73GHz. The unit matches without regard to case, and GHz is scaled by
// 1000, so 1.60GHz gives 1600. A number with no unit, no digits or a minus sign yields nothing.
TEST(ProcessorFacts, SpeedStatedInTheModelName) {
    const struct {
        const char* name;
        std::optional<std::uint64_t> mhz;
    } cases[] = {
        {"Intel(R) Core(TM) i5-8250U CPU @ 1.60GHz", 1600},
        {"Intel(R) Xeon(R) CPU E5-2640 v4 @ 2.40GHz", 2400},
        {"Intel(R) Pentium(R) M processor 1.73GHz @ 1.733ghz", 1733},
        {"Mobile Pentium II @ 366MHz", 366},
        {"Some CPU @ 3GHz (boost)", 3000},
        {"AMD Ryzen 7 5800X 8-Core Processor", std::nullopt},
        {"Broken @ GHz", std::nullopt},
        {"Broken @ fastGHz", std::nullopt},
        {"Broken @ 2.4", std::nullopt},
        {"Broken @ -2.4GHz", std::nullopt},
        {"Ends with @", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ModelNameMegahertz(c.name), c.mhz);
    }
}

// Halves round up, so 1499.5 gives 1500 and 1199.902 gives 1200. Any text after the number, such
// as a unit, makes the value unreadable, and a block with no cpu MHz key yields nothing.
TEST(ProcessorFacts, CpuMhzRoundedToWholeMegahertz) {
    const struct {
        const char* text;
        std::optional<std::uint64_t> mhz;
    } cases[] = {{"2096.000", 2096}, {"1199.902", 1200},     {"1499.5", 1500},       {"800", 800},
                 {"", std::nullopt}, {"fast", std::nullopt}, {"-1.0", std::nullopt}, {"2096.000 MHz", std::nullopt}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CpuinfoMegahertz({{"cpu MHz", c.text}}), c.mhz);
    }
    EXPECT_EQ(CpuinfoMegahertz({{"BogoMIPS", "108.00"}}), std::nullopt);
}

// Blocks carrying a processor key are skipped, so a Hardware line inside a processor's block is no
// machine name. Among the other blocks a non-empty Model wins over Hardware.
TEST(ProcessorFacts, MachineNameFromTheMachineWideLines) {
    using Block = std::map<std::string, std::string>;
    const Block cpu0 = {{"processor", "0"}, {"BogoMIPS", "108.00"}};
    const struct {
        const char* label;
        std::vector<Block> blocks;
        std::optional<std::string> name;
    } cases[] = {
        {"model first",
         {cpu0, {{"Hardware", "BCM2835"}, {"Model", "Raspberry Pi 4 Model B Rev 1.4"}}},
         "Raspberry Pi 4 Model B Rev 1.4"},
        {"hardware alone",
         {cpu0, {{"Hardware", "Qualcomm Technologies, Inc SM8150"}}},
         "Qualcomm Technologies, Inc SM8150"},
        {"empty model", {cpu0, {{"Model", ""}, {"Hardware", "BCM2835"}}}, "BCM2835"},
        {"only in a processor's block", {{{"processor", "0"}, {"Hardware", "BCM2835"}}}, std::nullopt},
        {"none", {cpu0}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(CpuinfoMachineName(c.blocks), c.name);
    }
}

} // namespace
} // namespace kestrelite
