/*
 * Checks the text parsers for os-release, meminfo and cpuinfo, the decimal and hex number readers,
 * and PciDeviceName's lookup in a pci.ids style database. Each test feeds literal file content and
 * asserts on the returned map, vector or optional.
 */
#include "platform/sysinfo/SystemTextFiles.h"

#include <gtest/gtest.h>

#include "platform/sysinfo/PciIds.h"

namespace kestrelite {
namespace {

TEST(SystemTextFiles, OsReleaseValuesAreUnquoted) {
    const auto variables = ParseOsRelease("# comment\n"
                                          "PLAIN=debian\n"
                                          "DOUBLE=\"Debian GNU/Linux 12 (bookworm)\"\n"
                                          "SINGLE='It''s'\n"
                                          "ESCAPED=\"say \\\"hi\\\" \\\\ \\$HOME\"\n"
                                          "  INDENTED = x\n"
                                          "=novalue\n"
                                          "no equals sign\n"
                                          "EMPTY=\n"
                                          "LAST=\"no newline\"");
    EXPECT_EQ(variables.at("PLAIN"), "debian");
    EXPECT_EQ(variables.at("DOUBLE"), "Debian GNU/Linux 12 (bookworm)");
    // Inside single quotes nothing is special: only the outer pair is removed, so the doubled
    // quote stays.
    EXPECT_EQ(variables.at("SINGLE"), "It''s");
    // Inside double quotes a backslash is dropped before a double quote, a backslash and a dollar
    // sign, leaving the character it escapes.
    EXPECT_EQ(variables.at("ESCAPED"), "say \"hi\" \\ $HOME");
    EXPECT_EQ(variables.at("EMPTY"), "");
    EXPECT_EQ(variables.at("LAST"), "no newline");
    EXPECT_EQ(variables.count(""), 0u);
    // Six keys are pinned above; the seventh comes from the indented line. The '=novalue' line
    // with its empty key and the line without '=' add none.
    EXPECT_EQ(variables.size(), 7u);
}

TEST(SystemTextFiles, MeminfoNumbersInKilobytes) {
    const auto numbers = ParseMemInfo("MemTotal:        8049860 kB\n"
                                      "HugePages_Total:       0\n"
                                      "Broken:     12x kB\n"
                                      "Huge:  99999999999999999999999 kB\n"
                                      "no colon here\n");
    // Values stay in the file's own kB units and are not converted to bytes; a line with no unit,
    // such as HugePages_Total, still parses.
    EXPECT_EQ(numbers.at("MemTotal"), 8049860u);
    EXPECT_EQ(numbers.at("HugePages_Total"), 0u);
    EXPECT_EQ(numbers.count("Broken"), 0u);
    // A value too large for the number type is dropped like a malformed one, not clamped.
    EXPECT_EQ(numbers.count("Huge"), 0u);
}

TEST(SystemTextFiles, CpuinfoBlocksSplitAtBlankLines) {
    // The two blank lines in a row close one block without starting an empty one, so only two
    // blocks remain.
    const auto blocks = ParseCpuInfo("processor\t: 0\nmodel name\t: A B\n\n\nprocessor\t: 1\nflags\t\t:\n");
    ASSERT_EQ(blocks.size(), 2u);
    EXPECT_EQ(blocks[0].at("model name"), "A B");
    EXPECT_EQ(blocks[1].at("processor"), "1");
    EXPECT_EQ(blocks[1].at("flags"), "");
    EXPECT_TRUE(ParseCpuInfo("").empty());
}

TEST(SystemTextFiles, Numbers) {
    EXPECT_EQ(ParseUnsignedNumber(" 42\n"), 42u);
    // The largest 64-bit value parses, while one more, in the list below, is rejected as overflow
    // rather than wrapping.
    EXPECT_EQ(ParseUnsignedNumber("18446744073709551615"), UINT64_MAX);
    for (const char* bad : {"", " ", "-1", "4.2", "42x", "18446744073709551616"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseUnsignedNumber(bad).has_value());
    }
    EXPECT_EQ(ParseHexNumber("0x10de\n"), 0x10DEu);
    EXPECT_EQ(ParseHexNumber("1AF4"), 0x1AF4u);
    // The 0x prefix is optional. A bare prefix, non-hex digits or a value needing more than 32
    // bits is refused.
    for (const char* bad : {"", "0x", "0xZZ", "0x1FFFFFFFF"}) {
        SCOPED_TRACE(bad);
        EXPECT_FALSE(ParseHexNumber(bad).has_value());
    }
}

// Vendors start at column zero, devices sit one tab in and subsystems two tabs in. A found name
// joins the vendor and device names with one space, and the CRLF endings of the NVIDIA lines must
// not reach the result.
TEST(PciIds, DevicesAreFoundUnderTheirOwnVendorOnly) {
    const std::string database = "# comment\n"
                                 "1002  Advanced Micro Devices, Inc. [AMD/ATI]\n"
                                 "\t67df  Ellesmere\n"
                                 "\t\t1002 0b31  Radeon RX 580\n"
                                 "10de  NVIDIA Corporation\r\n"
                                 "\t1c82  GP107 [GeForce GTX 1050 Ti]\r\n"
                                 "\t67df  Not AMD\n"
                                 "\n"
                                 "C 03  Display controller\n"
                                 "\t00  VGA compatible controller\n";
    EXPECT_EQ(PciDeviceName(database, 0x1002, 0x67DF), "Advanced Micro Devices, Inc. [AMD/ATI] Ellesmere");
    EXPECT_EQ(PciDeviceName(database, 0x10DE, 0x1C82), "NVIDIA Corporation GP107 [GeForce GTX 1050 Ti]");
    // A subsystem line is not a device; a device of another vendor is not this vendor's.
    EXPECT_FALSE(PciDeviceName(database, 0x1002, 0x0B31).has_value());
    // Device 1c82 exists only under 10de, so the search must stay inside the asked vendor's block.
    EXPECT_FALSE(PciDeviceName(database, 0x1002, 0x1C82).has_value());
    // An absent vendor and an empty database both give no name.
    EXPECT_FALSE(PciDeviceName(database, 0x8086, 0x0000).has_value());
    EXPECT_FALSE(PciDeviceName("", 0x1002, 0x67DF).has_value());
}

} // namespace
} // namespace kestrelite
