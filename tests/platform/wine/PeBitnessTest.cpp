/*
 * Checks that ReadPeBitness reads a PE file's machine field, giving Win32 for the plain file
 * PeFile builds and Win64 for its pe32plus form. Every other case gives nothing: another machine,
 * a missing MZ or PE signature, a file cut short, a header offset past the end, a file that is not
 * PE, an empty file, or no file at all.
 */
#include "platform/wine/PeBitness.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/PeBuilder.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::PeFile;

// The PE header of PeFile starts here, its machine field 4 bytes in.
constexpr std::size_t HeaderAt = 0x80;

// The machine field is little-endian: 0xaa64 puts 0x64 at HeaderAt + 4 and 0xaa at HeaderAt + 5.
std::string WithMachine(std::uint16_t machine) {
    std::string file = PeFile("");
    file[HeaderAt + 4] = static_cast<char>(machine & 0xff);
    file[HeaderAt + 5] = static_cast<char>(machine >> 8);
    return file;
}

TEST(PeBitnessTest, TheMachineFieldTellsTheBitnessAndAnythingElseTellsNothing) {
    test::TemporaryFolder folder;
    struct Case {
        std::string name;
        std::string content;
        std::optional<WineBitness> expected;
    };
    // e_lfanew is the four bytes at 0x3c, so cutting at 0x3e leaves it half read, and cutting at
    // HeaderAt + 5 leaves one byte of the machine field.
    const std::vector<Case> cases = {
        {"i386", PeFile(""), WineBitness::Win32},
        {"x86-64", PeFile("", {.pe32plus = true}), WineBitness::Win64},
        {"arm64", WithMachine(0xaa64), std::nullopt},
        {"no MZ", "ZM" + PeFile("").substr(2), std::nullopt},
        {"no PE signature", PeFile("").replace(HeaderAt, 2, "NE"), std::nullopt},
        {"cut inside the machine field", PeFile("").substr(0, HeaderAt + 5), std::nullopt},
        {"cut before e_lfanew", PeFile("").substr(0, 0x3e), std::nullopt},
        {"e_lfanew past the end", PeFile("").replace(0x3c, 4, "\xf0\xff\xff\xff"), std::nullopt},
        {"an ELF file",
         "\x7f"
         "ELF\x02\x01\x01",
         std::nullopt},
        {"empty", "", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ReadPeBitness(folder.Write(c.name, c.content)), c.expected);
    }
    // A file that does not exist gives nothing rather than failing.
    EXPECT_EQ(ReadPeBitness(folder.Path() / "missing.exe"), std::nullopt);
}

} // namespace
} // namespace kestrelite
