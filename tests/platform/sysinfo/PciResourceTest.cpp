/*
 * Feeds LargestPciMemoryRegion lines of three hexadecimal numbers (start, end, flags) and expects
 * the size of the largest counted memory region, or nothing when no line yields one. The cases
 * cover port regions, a region beyond the sixth line, unassigned or reversed ranges, and
 * malformed, overlong or empty text.
 */
#include "platform/sysinfo/PciResource.h"

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

// Expected sizes are end minus start plus one: 0xc0000000 to 0xcfffffff gives 268435456 and
// 0xfc056000 to 0xfc056fff gives 4096; the whole-range case starts at 1 so that its size,
// 0xffffffffffffffff, still fits in 64 bits.
TEST(PciResource, LargestMemoryRegionOfTheBaseAddressRegisters) {
    const struct {
        const char* label;
        const char* resource;
        std::optional<std::uint64_t> bytes;
    } cases[] = {
        {"64-bit prefetchable window largest",
         "0x00000000de000000 0x00000000deffffff 0x0000000000140204\n"  // BAR0: 16 MiB registers
         "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"  // BAR1: the upper half of BAR0
         "0x00000000c0000000 0x00000000cfffffff 0x000000000014220c\n", // BAR2: 256 MiB aperture
         268435456},
        {"input/output ports never count",
         "0x000000000000e000 0x000000000000ffff 0x0000000000040101\n"  // BAR0: 8 KiB of ports
         "0x00000000fc056000 0x00000000fc056fff 0x0000000000040200\n", // BAR1: 4 KiB of memory
         4096},
        {"the expansion ROM on the seventh line does not count",
         "0x00000000fb000000 0x00000000fbffffff 0x0000000000040200\n"
         "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
         "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
         "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
         "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
         "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
         "0x00000000e0000000 0x00000000efffffff 0x0000000000046200\n", // ROM: 256 MiB
         16777216},
        {"unassigned regions only",
         "0x0000000000000000 0x0000000000000000 0x0000000000000000\n"
         "0x0000000000000000 0x00000000000fffff 0x0000000000040200\n", // memory flag but no start
         std::nullopt},
        {"end before start", "0x00000000d0000000 0x00000000c0000000 0x0000000000040200\n", std::nullopt},
        {"a whole 64-bit range", "0x0000000000000001 0xffffffffffffffff 0x0000000000040200", 0xffffffffffffffffull},
        {"no line end", "0x00000000f4000000 0x00000000f7ffffff 0x0000000000042208", 67108864},
        {"missing flags", "0x00000000f4000000 0x00000000f7ffffff\n", std::nullopt},
        {"not hexadecimal", "f4000000 f7ffffff 200\n0xzz 0x10 0x200\n", std::nullopt},
        {"number too long", "0x1ffffffffffffffff 0x2ffffffffffffffff 0x200\n", std::nullopt},
        {"empty", "", std::nullopt},
    };
    // SCOPED_TRACE tags any failure with the case's label, and EXPECT_EQ rather than ASSERT_EQ
    // lets every case run even after one fails.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(LargestPciMemoryRegion(c.resource), c.bytes);
    }
}

} // namespace
} // namespace kestrelite
