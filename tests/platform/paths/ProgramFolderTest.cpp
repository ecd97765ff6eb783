// The program folder: beside the executable when settings.pro stands there, else the user's configuration
// folder, which a first start fills from the installed defaults without touching the executable's folder.

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>

#include "platform/paths/ProgramFolder.h"
#include "support/FileFixtures.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::NamesIn;
using test::ReadBytes;
using test::TemporaryFolder;
using test::TemporaryHome;
namespace fs = std::filesystem;

class ProgramFolderTest : public ::testing::Test {
protected:
    // Lays out an install prefix with an empty bin folder and share/kestrelite holding a default
    // settings.pro and one quote file, so each test starts with defaults present and nothing
    // beside the executable.
    ProgramFolderTest() {
        bin_ = prefix_.Path() / "bin";
        fs::create_directories(bin_);
        prefix_.Write("share/kestrelite/settings.pro",
                      "0\r\n16711680\r\n0\r\n0\r\n0\r\n0\r\n1080\r\n0\r\nSample.txt\r\n");
        prefix_.Write("share/kestrelite/quotes/Sample.txt", "A sample quote\r\n");
    }

    // The folder SetUpProgramFolder copies from; by the rule checked below,
    // InstalledDefaultsFolder(bin_) gives this same place.
    fs::path Defaults() const { return prefix_.Path() / "share" / "kestrelite"; }

    TemporaryHome home_;
    TemporaryFolder prefix_;
    fs::path bin_;
};

TEST_F(ProgramFolderTest, SettingsBesideTheExecutableMakeItsFolderTheProgramFolder) {
    // Any settings.pro beside the executable decides, whatever its content.
    prefix_.Write("bin/settings.pro", "1\r\n");
    EXPECT_EQ(ChooseProgramFolder(bin_), bin_);
}

TEST_F(ProgramFolderTest, WithoutSettingsBesideItTheProgramFolderIsInTheConfigurationHome) {
    struct Case {
        const char* name;
        std::optional<std::string> configHome; // below the temporary home; nothing: unset
        fs::path expected;                     // below the temporary home
    };
    const Case cases[] = {
        {"XDG_CONFIG_HOME set", "elsewhere", "elsewhere/kestrelite"},
        {"XDG_CONFIG_HOME unset", std::nullopt, ".config/kestrelite"},
    };
    // Both cases share one environment and run in order. The first points XDG_CONFIG_HOME below
    // the temporary home. The second removes it, so the folder falls back to .config below the
    // home.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (c.configHome) {
            home_.Replace("XDG_CONFIG_HOME", home_.Root() / *c.configHome);
        } else {
            ::unsetenv("XDG_CONFIG_HOME");
        }
        EXPECT_EQ(ChooseProgramFolder(bin_), home_.Root() / c.expected);
    }
}

TEST_F(ProgramFolderTest, ASettingsProThatCannotBeReadStillKeepsTheProgramBesideIt) {
    // The program then says why it cannot read its settings instead of moving elsewhere unnoticed.
    struct Case {
        const char* name;
        void (*make)(const fs::path& settings);
    };
    // Each case makes settings.pro something that cannot be read as a file, yet bin is still
    // chosen, so only the presence of the name decides.
    const Case cases[] = {
        {"folder", [](const fs::path& settings) { fs::create_directories(settings); }},
        {"named pipe", [](const fs::path& settings) { ASSERT_EQ(::mkfifo(settings.c_str(), 0600), 0); }},
        {"dangling link", [](const fs::path& settings) { fs::create_symlink("gone.pro", settings); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TemporaryFolder bin;
        c.make(bin.Path() / "settings.pro");
        EXPECT_EQ(ChooseProgramFolder(bin.Path()), bin.Path());
    }
}

TEST_F(ProgramFolderTest, InstalledDefaultsLieInTheShareFolderOfThePrefix) {
    // The defaults lie in share/kestrelite beside the executable's folder. A trailing slash on the
    // folder is ignored and a blank in the path is kept.
    EXPECT_EQ(InstalledDefaultsFolder("/usr/bin"), fs::path("/usr/share/kestrelite"));
    EXPECT_EQ(InstalledDefaultsFolder("/opt/kestrel ite/bin/"), fs::path("/opt/kestrel ite/share/kestrelite"));
}

TEST_F(ProgramFolderTest, FirstStartCreatesTheFolderWithTheDefaultsAndLeavesTheExecutableAlone) {
    const fs::path folder = ChooseProgramFolder(bin_);
    // A nullopt result means success. The folder comes from the configuration home because bin_
    // holds no settings.pro.
    ASSERT_EQ(SetUpProgramFolder(folder, InstalledDefaultsFolder(bin_)), std::nullopt);
    EXPECT_EQ(ReadBytes(folder / "settings.pro"), "0\r\n16711680\r\n0\r\n0\r\n0\r\n0\r\n1080\r\n0\r\nSample.txt\r\n");
    EXPECT_EQ(ReadBytes(folder / "quotes" / "Sample.txt"), "A sample quote\r\n");
    // Nothing is written beside the executable. A settings.pro there would make the next
    // ChooseProgramFolder pick bin_ instead.
    EXPECT_EQ(NamesIn(bin_), std::set<std::string>{});
    // The next start of the same executable still chooses the configuration folder.
    EXPECT_EQ(ChooseProgramFolder(bin_), folder);
}

TEST_F(ProgramFolderTest, AFolderWithSettingsIsLeftAsTheUserMadeIt) {
    const fs::path folder = home_.Root() / "config" / "kestrelite";
    fs::create_directories(folder);
    test::WriteBytes(folder / "settings.pro", "mine\r\n");
    // An existing settings.pro makes SetUpProgramFolder copy nothing, not even the absent quotes
    // folder.
    ASSERT_EQ(SetUpProgramFolder(folder, Defaults()), std::nullopt);
    EXPECT_EQ(ReadBytes(folder / "settings.pro"), "mine\r\n");
    EXPECT_FALSE(fs::exists(folder / "quotes"));
}

TEST_F(ProgramFolderTest, AMissingSettingsFileIsRestoredWithoutOverwritingTheQuotes) {
    const fs::path folder = home_.Root() / "config" / "kestrelite";
    fs::create_directories(folder / "quotes");
    test::WriteBytes(folder / "quotes" / "Sample.txt", "My own quote\r\n");
    test::WriteBytes(folder / "registry.dat", "kept");
    // Only the missing settings.pro is copied. The user's quote of the same name and an unrelated
    // file stay as they were.
    ASSERT_EQ(SetUpProgramFolder(folder, Defaults()), std::nullopt);
    EXPECT_EQ(ReadBytes(folder / "settings.pro"), "0\r\n16711680\r\n0\r\n0\r\n0\r\n0\r\n1080\r\n0\r\nSample.txt\r\n");
    EXPECT_EQ(ReadBytes(folder / "quotes" / "Sample.txt"), "My own quote\r\n");
    EXPECT_EQ(ReadBytes(folder / "registry.dat"), "kept");
}

TEST_F(ProgramFolderTest, MissingDefaultsAreReportedAndNothingIsCreated) {
    const fs::path folder = home_.Root() / "config" / "kestrelite";
    // The defaults path does not exist, so the result is a message naming it, and the target
    // folder must not be created first.
    const std::optional<std::string> problem = SetUpProgramFolder(folder, prefix_.Path() / "nowhere");
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find("nowhere"), std::string::npos);
    EXPECT_FALSE(fs::exists(folder));
}

TEST_F(ProgramFolderTest, AFolderThatCannotBeMadeIsReported) {
    // A plain file stands where a parent folder must go, so creation fails, and the message names
    // the folder it tried to make.
    test::WriteBytes(home_.Root() / "config", "a file where the folder would go");
    const fs::path folder = home_.Root() / "config" / "kestrelite";
    const std::optional<std::string> problem = SetUpProgramFolder(folder, Defaults());
    ASSERT_TRUE(problem.has_value());
    EXPECT_NE(problem->find(folder.string()), std::string::npos);
}

} // namespace
} // namespace kestrelite
