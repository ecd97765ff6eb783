/*
 * Checks ChooseWineLaunch. From the program's folder, a prefix, a wine name or path and a search
 * path, it either picks a wine program and a helper file for each of 32 and 64 bits or says what
 * is absent. Describe turns each result into one line, so a table of cases can be compared with a
 * single EXPECT_EQ. The last case shows that a prefix without registry files is reported ahead of
 * a missing wine or helper.
 */
#include "platform/wine/WineLaunch.h"

#include <filesystem>
#include <string>
#include <vector>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::TemporaryFolder;

// Writes a shell stub and marks it executable, which is what the notexec/wine case lacks.
std::string WriteProgram(const TemporaryFolder& folder, const std::string& name) {
    const std::string path = folder.Write(name, "#!/bin/sh\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

// "none" stands for a bitness that has no helper file.
std::string Describe(const std::optional<WineLaunch>& launch) {
    return launch ? launch->wine + " " + launch->helper.string() : "none";
}

std::string Describe(const WineChoice& choice) {
    if (const auto* helpers = std::get_if<WineHelpers>(&choice)) {
        return "32: " + Describe(helpers->win32) + ", 64: " + Describe(helpers->win64) + " in " +
               helpers->prefix.string();
    }
    switch (std::get<WineAbsence>(choice)) {
    case WineAbsence::NoPrefix:
        return "no prefix";
    case WineAbsence::NoWine:
        return "no wine";
    case WineAbsence::NotBuilt:
        return "not built";
    }
    // Reached only for a value outside the three named ones.
    return "?";
}

TEST(WineLaunchTest, HelpersRunOnlyWithAPrefixWineAndTheirFilesEachBitnessWithItsLoader) {
    TemporaryFolder folder;
    const std::filesystem::path root = folder.Path();
    folder.Write("prefix/system.reg", "WINE REGISTRY Version 2\n");
    folder.Write("empty-prefix/readme.txt", "");
    const std::string wine = WriteProgram(folder, "tools/wine");
    const std::string wine64 = WriteProgram(folder, "tools64/wine64");
    // With wine64 found on the path, the 32-bit helper takes the plain wine beside it in tools64,
    // as the second case expects.
    WriteProgram(folder, "tools64/wine");
    // The same stub without the execute mode, so a search has to pass it by.
    folder.Write("notexec/wine", "#!/bin/sh\n");
    folder.Write("build/bin/wine/win32/kestrelite-winehelper.exe", "MZ");
    folder.Write("build/bin/wine/win64/kestrelite-winehelper.exe", "MZ");
    // The installed layout keeps helpers under libexec/kestrelite beside the bin folder; only the
    // 32-bit one exists here.
    folder.Write("usr/libexec/kestrelite/win32/kestrelite-winehelper.exe", "MZ");
    folder.Write("only64/bin/wine/win64/kestrelite-winehelper.exe", "MZ");
    // A helper that is not inside a win32 or win64 folder is not used, as the "not built" case for
    // old/bin shows.
    folder.Write("old/bin/wine/kestrelite-winehelper.exe", "MZ");
    std::filesystem::create_directories(root / "usr/bin");
    std::filesystem::create_directories(root / "bare/bin");

    const std::string tools = (root / "tools").string();
    // A missing folder and a folder with a non-executable wine come before tools, so a search has
    // to skip both.
    const std::string path = "/nonexistent:" + (root / "notexec").string() + ":" + tools;
    const std::string prefix = " in " + (root / "prefix").string();
    const std::string build32 = (root / "build/bin/wine/win32/kestrelite-winehelper.exe").string();
    const std::string build64 = (root / "build/bin/wine/win64/kestrelite-winehelper.exe").string();
    struct Case {
        std::string name;
        std::filesystem::path executableFolder;
        std::filesystem::path prefix;
        std::string wine;
        std::string searchPath;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a build, wine given by its path, which runs both", root / "build/bin", root / "prefix", wine, "",
         "32: " + wine + " " + build32 + ", 64: " + wine + " " + build64 + prefix},
        {"a build, with wine64 on the path", root / "build/bin", root / "prefix", "wine", (root / "tools64").string(),
         "32: " + (root / "tools64/wine").string() + " " + build32 + ", 64: " + wine64 + " " + build64 + prefix},
        {"an installed program with the 32-bit helper only", root / "usr/bin", root / "prefix", wine, path,
         "32: " + wine + " " + (root / "usr/libexec/kestrelite/win32/kestrelite-winehelper.exe").string() +
             ", 64: none" + prefix},
        {"a build with the 64-bit helper only", root / "only64/bin", root / "prefix", wine, "",
         "32: none, 64: " + wine + " " + (root / "only64/bin/wine/win64/kestrelite-winehelper.exe").string() + prefix},
        {"no prefix folder", root / "build/bin", root / "missing", "wine", path, "no prefix"},
        {"a folder without registry files", root / "build/bin", root / "empty-prefix", "wine", path, "no prefix"},
        {"an empty prefix path", root / "build/bin", "", "wine", path, "no prefix"},
        {"no wine on the path", root / "build/bin", root / "prefix", "wine", "/nonexistent", "no wine"},
        {"a wine that cannot run", root / "build/bin", root / "prefix", "wine", (root / "notexec").string(), "no wine"},
        {"a missing wine path", root / "build/bin", root / "prefix", (root / "tools/wine64").string(), path, "no wine"},
        {"no helper files", root / "bare/bin", root / "prefix", "wine", path, "not built"},
        {"a helper outside a bitness folder", root / "old/bin", root / "prefix", "wine", path, "not built"},
        {"no prefix wins over no helper", root / "bare/bin", root / "missing", "nowine", "", "no prefix"},
    };
    // The trace names the failing case, since one loop covers the whole table.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(ChooseWineLaunch(c.executableFolder, c.prefix, c.wine, c.searchPath)), c.expected);
    }
}

} // namespace
} // namespace kestrelite
