// Wine's own registry file and drives, made by Wine itself when it is installed.

#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

#include "platform/wine/DosDevices.h"
#include "platform/wine/WinePrefix.h"
#include "platform/wine/WineRegistryFile.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

bool WineInstalled() {
    // The shell's exit status is 0 only when both wine and wineserver are found on PATH.
    return std::system("command -v wine >/dev/null 2>&1 && command -v wineserver >/dev/null 2>&1") == 0;
}

TEST(RealWinePrefixTest, ValuesThatWineRegAddWroteReadBack) {
    if (!WineInstalled()) {
        GTEST_SKIP() << "wine is not installed";
    }
    test::TemporaryFolder folder;
    const std::filesystem::path prefix = folder.Path() / "prefix";
    // A fresh prefix takes Wine some seconds to make; the registry reaches user.reg when its server ends.
    const std::string wine = "WINEDEBUG=-all WINEDLLOVERRIDES='mscoree,mshtml=' WINEPREFIX='" + prefix.string() +
                             "' LC_ALL=C.UTF-8 timeout 100 ";
    // Sets the key's default value as REG_SZ with quotes and backslashes, then a REG_EXPAND_SZ
    // value of non-ASCII UTF-8 holding a literal %x%; wineserver -w waits for the server to end,
    // so user.reg is written before it is read.
    const std::string commands =
        wine + "wine reg add 'HKCU\\Software\\Vendor\\Real Key' /ve /t REG_SZ /d 'C:\\windows\\\"q\"\\x.exe' /f" +
        " >/dev/null 2>&1 && " + wine +
        "wine reg add 'HKCU\\Software\\Vendor\\Real Key' /v Name /t REG_EXPAND_SZ /d 'caf\xC3\xA9 "
        "\xF0\x9F\x98\x80 %x%' /f >/dev/null 2>&1 && " +
        wine + "wineserver -w";
    ASSERT_EQ(std::system(commands.c_str()), 0);

    EXPECT_EQ(FindWinePrefix(prefix, "", ""), prefix);
    const std::filesystem::path userReg = prefix / "user.reg";
    // Key and value names match regardless of case, and an empty value name reads the default
    // value.
    EXPECT_EQ(ReadWineRegString(userReg, "software\\vendor\\real key", ""), "C:\\windows\\\"q\"\\x.exe");
    EXPECT_EQ(ReadWineRegString(userReg, "Software\\Vendor\\Real Key", "name"), "caf\xC3\xA9 \xF0\x9F\x98\x80 %x%");
    // A lower-case drive letter and mixed-case folders still find Wine's own system32.
    const std::optional<std::filesystem::path> system32 = FindInWinePrefix(prefix, "c:\\WINDOWS\\System32");
    ASSERT_TRUE(system32);
    EXPECT_TRUE(std::filesystem::equivalent(*system32, prefix / "drive_c" / "windows" / "system32"));
}

} // namespace
} // namespace kestrelite
