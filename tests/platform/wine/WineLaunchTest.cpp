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

std::string WriteProgram(const TemporaryFolder& folder, const std::string& name) {
    const std::string path = folder.Write(name, "#!/bin/sh\n");
    ::chmod(path.c_str(), 0755);
    return path;
}

std::string Describe(const WineChoice& choice) {
    if (const auto* launch = std::get_if<WineLaunch>(&choice)) {
        return "run " + launch->wine + " " + launch->helper.string() + " in " + launch->prefix.string();
    }
    switch (std::get<WineAbsence>(choice)) {
    case WineAbsence::NoPrefix:
        return "no prefix";
    case WineAbsence::NoWine:
        return "no wine";
    case WineAbsence::NotBuilt:
        return "not built";
    }
    return "?";
}

TEST(WineLaunchTest, TheHelperRunsOnlyWithAPrefixWineAndItsFiles) {
    TemporaryFolder folder;
    const std::filesystem::path root = folder.Path();
    folder.Write("prefix/system.reg", "WINE REGISTRY Version 2\n");
    folder.Write("empty-prefix/readme.txt", "");
    const std::string wine = WriteProgram(folder, "tools/wine");
    folder.Write("notexec/wine", "#!/bin/sh\n");
    folder.Write("build/bin/wine/kestrelite-winehelper.exe", "MZ");
    folder.Write("usr/libexec/kestrelite/kestrelite-winehelper.exe", "MZ");
    std::filesystem::create_directories(root / "usr/bin");
    std::filesystem::create_directories(root / "bare/bin");

    const std::string tools = (root / "tools").string();
    const std::string path = "/nonexistent:" + (root / "notexec").string() + ":" + tools;
    struct Case {
        std::string name;
        std::filesystem::path executableFolder;
        std::filesystem::path prefix;
        std::string wine;
        std::string searchPath;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"a build", root / "build/bin", root / "prefix", "wine", path,
         "run " + wine + " " + (root / "build/bin/wine/kestrelite-winehelper.exe").string() + " in " +
             (root / "prefix").string()},
        {"an installed program", root / "usr/bin", root / "prefix", "wine", path,
         "run " + wine + " " + (root / "usr/libexec/kestrelite/kestrelite-winehelper.exe").string() + " in " +
             (root / "prefix").string()},
        {"wine given by its path", root / "build/bin", root / "prefix", wine, "",
         "run " + wine + " " + (root / "build/bin/wine/kestrelite-winehelper.exe").string() + " in " +
             (root / "prefix").string()},
        {"no prefix folder", root / "build/bin", root / "missing", "wine", path, "no prefix"},
        {"a folder without registry files", root / "build/bin", root / "empty-prefix", "wine", path, "no prefix"},
        {"an empty prefix path", root / "build/bin", "", "wine", path, "no prefix"},
        {"no wine on the path", root / "build/bin", root / "prefix", "wine", "/nonexistent", "no wine"},
        {"a wine that cannot run", root / "build/bin", root / "prefix", "wine", (root / "notexec").string(), "no wine"},
        {"a missing wine path", root / "build/bin", root / "prefix", (root / "tools/wine64").string(), path, "no wine"},
        {"no helper files", root / "bare/bin", root / "prefix", "wine", path, "not built"},
        {"no prefix wins over no helper", root / "bare/bin", root / "missing", "nowine", "", "no prefix"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Describe(ChooseWineLaunch(c.executableFolder, c.prefix, c.wine, c.searchPath)), c.expected);
    }
}

} // namespace
} // namespace kestrelite
