/*
 * Checks FindWinePrefix, which takes the chosen folder if one is given, else $WINEPREFIX, else
 * .wine under the home folder, and tests only that first place. An absolute folder holding a
 * user.reg or system.reg file is the answer; anything else gives nullopt, with no fall back to the
 * next place. The second test goes through the process environment with the one-argument form.
 */
#include "platform/wine/WinePrefix.h"

#include <gtest/gtest.h>

#include "support/FileFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

TEST(WinePrefixTest, TheFirstPlaceSetIsTheOnlyOneTried) {
    test::TemporaryFolder folder;
    const std::filesystem::path root = folder.Path();
    folder.Write("chosen/user.reg", "WINE REGISTRY Version 2\n");
    folder.Write("environment/system.reg", "WINE REGISTRY Version 2\n");
    folder.Write("home/.wine/user.reg", "WINE REGISTRY Version 2\n");
    folder.Write("home/.wine/system.reg", "WINE REGISTRY Version 2\n");
    folder.Write("empty home/.wine/drive_c/x.txt", "");
    folder.Write("no registry/drive_c/x.txt", "");
    // A folder named user.reg, which must not count as the registry file.
    std::filesystem::create_directories(root / "folder registry" / "user.reg");
    const std::string environment = (root / "environment").string();

    const struct {
        const char* label;
        std::filesystem::path chosen;
        std::string environment;
        std::filesystem::path home;
        std::optional<std::filesystem::path> prefix;
    } cases[] = {
        {"the chosen prefix first", root / "chosen", environment, root / "home", root / "chosen"},
        {"then $WINEPREFIX (with system.reg alone)", {}, environment, root / "home", root / "environment"},
        {"then ~/.wine", {}, "", root / "home", root / "home" / ".wine"},
        {"a chosen folder without registry files", root / "no registry", environment, root / "home", std::nullopt},
        {"a chosen folder that is not there", root / "gone", environment, root / "home", std::nullopt},
        {"$WINEPREFIX without registry files", {}, (root / "no registry").string(), root / "home", std::nullopt},
        {"a relative $WINEPREFIX", {}, "home/.wine", root / "home", std::nullopt},
        {"a relative chosen folder", "chosen", "", root / "home", std::nullopt},
        {"~/.wine without registry files", {}, "", root / "empty home", std::nullopt},
        {"no ~/.wine", {}, "", root / "chosen", std::nullopt},
        {"user.reg a folder", root / "folder registry", "", {}, std::nullopt},
        {"nothing set and no home", {}, "", {}, std::nullopt},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(FindWinePrefix(c.chosen, c.environment, c.home), c.prefix);
    }
}

TEST(WinePrefixTest, TheProcessEnvironmentGivesWineprefixAndHome) {
    test::TemporaryHome home;
    const std::filesystem::path root = home.Root();
    std::filesystem::create_directories(root / ".wine");
    std::filesystem::create_directories(root / "other");
    test::WriteBytes(root / ".wine" / "user.reg", "");
    test::WriteBytes(root / "other" / "system.reg", "");
    // An empty $WINEPREFIX counts as unset, so the home's .wine is found.
    home.Replace("WINEPREFIX", "");
    EXPECT_EQ(FindWinePrefix({}), root / ".wine");
    home.Replace("WINEPREFIX", root / "other");
    EXPECT_EQ(FindWinePrefix({}), root / "other");
    // A chosen folder wins over $WINEPREFIX here too.
    EXPECT_EQ(FindWinePrefix(root / ".wine"), root / ".wine");
}

} // namespace
} // namespace kestrelite
