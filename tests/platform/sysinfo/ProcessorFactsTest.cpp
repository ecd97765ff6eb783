#include "platform/sysinfo/ProcessorFacts.h"

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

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

} // namespace
} // namespace kestrelite
