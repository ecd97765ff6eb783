/*
 * Checks how the messenger executable is found and how its ProductVersion is read. ReadVersionInfo
 * is tested on generated PE files. GetMessengerPath is tested against the program's own registry
 * store and a Wine prefix's user.reg, and ReadMessengerVersion stores the result in LiveValues.
 * The path is chosen in this order: a chosen executable, then the prefix registry if the file it
 * names exists, then the store. The prefix itself comes from the choice, then WINEPREFIX, then
 * home/.wine. The fixture's TemporaryHome gives each test a private home with WINEPREFIX emptied.
 */
#include "sources/MessengerVersion.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "support/PeBuilder.h"
#include "support/TemporaryHome.h"
#include "support/WinePrefixTree.h"

namespace kestrelite {
namespace {

// An empty prefix leaves the prefix to WINEPREFIX or the home folder, and an empty program means
// no chosen executable.
WineChoices Choices(std::string prefix, std::string messengerProgram = "") {
    WineChoices choices;
    choices.Prefix = std::move(prefix);
    choices.MessengerProgram = std::move(messengerProgram);
    return choices;
}

// Key under CurrentUser whose default value, named by the empty string, holds the executable's
// path.
const std::string MessengerKey = "Software\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\AppPath";

// A user.reg naming the messenger at that Windows path, as Wine writes it.
std::string UserRegNaming(const std::string& escapedWindowsPath) {
    // Backslashes are doubled in this file format, so callers pass the path already escaped. An
    // unrelated key comes first, so the reader must pick the right section, and the #time line
    // must not disturb the value.
    return "WINE REGISTRY Version 2\n"
           ";; All keys relative to \\\\User\\\\S-1-5-21-0-0-0-1000\n\n"
           "[Software\\\\Vendor\\\\Other] 1700000000\n"
           "@=\"C:\\\\other.exe\"\n\n"
           "[Software\\\\America Online\\\\AOL Instant Messenger (TM)\\\\CurrentVersion\\\\AppPath] 1700000000\n"
           "#time=1d9e0c1a2b3c4d5\n"
           "@=\"" +
           escapedWindowsPath + "\"\n";
}

// The string table and the translation entry both name US English and Unicode, so its
// ProductVersion is found.
std::string PeWithVersion(const char* version) {
    return test::PeFile(test::VersionInfo("040904B0", {{"ProductVersion", version}}, {{0x0409, 0x04B0}}));
}

class MessengerVersionTest : public ::testing::Test {
protected:
    // Wine's own choice of prefix is the test's to make.
    MessengerVersionTest() { home.Replace("WINEPREFIX", ""); }

    // Starts from "stale" so that the result shows ReadMessengerVersion overwrote the value, even
    // with empty text.
    std::string VersionOf(const WineChoices& choices) {
        LiveValues live;
        live.Set(LiveValue::MessengerVersion, "stale");
        ReadMessengerVersion(live, choices);
        return live.Get(LiveValue::MessengerVersion);
    }

    // Writes under home/Program Files, creating any folders that a nested name needs, and returns
    // the full path.
    std::string WriteExecutable(const std::string& name, const std::string& bytes) {
        const std::filesystem::path file = home.Root() / "Program Files" / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

    test::TemporaryHome home;
};

TEST_F(MessengerVersionTest, ProductVersionOfTheFirstTranslation) {
    // Only the string table of the first translation entry is read. A table for another language,
    // or a missing key, gives "?". An empty value and an empty translation list both give empty
    // text.
    const struct {
        const char* label;
        std::string resource;
        const char* version;
    } cases[] = {
        {"US English, Unicode", test::VersionInfo("040904B0", {{"ProductVersion", "5.9.3702"}}, {{0x0409, 0x04B0}}),
         "5.9.3702"},
        {"first of two translations",
         test::VersionInfo("040704E4", {{"ProductVersion", "4.8"}}, {{0x0407, 0x04E4}, {0x0409, 0x04B0}}), "4.8"},
        {"string table of another translation",
         test::VersionInfo("040904B0", {{"ProductVersion", "5.9"}}, {{0x0407, 0x04E4}}), "?"},
        {"no ProductVersion", test::VersionInfo("040904B0", {{"FileVersion", "5.9"}}, {{0x0409, 0x04B0}}), "?"},
        {"empty ProductVersion", test::VersionInfo("040904B0", {{"ProductVersion", ""}}, {{0x0409, 0x04B0}}), ""},
        {"no translation entry", test::VersionInfo("040904B0", {{"ProductVersion", "5.9"}}, {}), ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(ReadVersionInfo(WriteExecutable("aim.exe", test::PeFile(c.resource)), "ProductVersion"), c.version);
    }
}

TEST_F(MessengerVersionTest, MessengerVersionFollowsTheRegisteredPath) {
    LiveValues live;
    live.Set(LiveValue::MessengerVersion, "stale");
    // With nothing registered, the path is empty and the stale version is replaced by empty text.
    ReadMessengerVersion(live, {});
    EXPECT_EQ(GetMessengerPath({}), "");
    EXPECT_EQ(live.Get(LiveValue::MessengerVersion), "");

    // Quotes and a subfolder in the name show that the registered path is used exactly as stored.
    const std::string path = WriteExecutable(
        "A \"quoted\" folder/aim.exe",
        test::PeFile(test::VersionInfo("040904B0", {{"ProductVersion", "5.9.3702"}}, {{0x0409, 0x04B0}})));
    SetRegString(RegistryRoot::CurrentUser, MessengerKey, "", path);
    EXPECT_EQ(GetMessengerPath({}), path);
    ReadMessengerVersion(live, {});
    EXPECT_EQ(live.Get(LiveValue::MessengerVersion), "5.9.3702");

    // A registered path to a missing file gives an empty version rather than keeping the old one.
    SetRegString(RegistryRoot::CurrentUser, MessengerKey, "", (home.Root() / "gone.exe").string());
    ReadMessengerVersion(live, {});
    EXPECT_EQ(live.Get(LiveValue::MessengerVersion), "");
    EXPECT_EQ(ReadVersionInfo("", "ProductVersion"), "");
    // Neither an empty path nor a file that is not an executable yields "?"; both give empty text.
    EXPECT_EQ(ReadVersionInfo(WriteExecutable("notes.txt", "plain text, not an executable"), "ProductVersion"), "");
}

TEST_F(MessengerVersionTest, TheWinePrefixRegistryNamesTheMessenger) {
    const test::WinePrefixTree wine(home.Root() / ".wine",
                                    UserRegNaming("C:\\\\Program Files\\\\Messenger\\\\app.exe"));
    // The drive-C file differs in case from the registered path, so the lookup must match names
    // regardless of case.
    const std::filesystem::path file = wine.WriteOnDriveC("program files/MESSENGER/App.exe", PeWithVersion("5.9.3702"));
    // The Windows path maps onto the prefix through dosdevices/c:.
    EXPECT_EQ(GetMessengerPath({}),
              (wine.Path() / "dosdevices" / "c:" / "program files" / "MESSENGER" / "App.exe").string());
    EXPECT_EQ(VersionOf({}), "5.9.3702");

    // The prefix wins over a path in the program's own registry store.
    SetRegString(RegistryRoot::CurrentUser, MessengerKey, "", WriteExecutable("aim.exe", PeWithVersion("1.0")));
    EXPECT_EQ(VersionOf({}), "5.9.3702");
    // A prefix naming a file it does not hold leaves the store's path.
    wine.WriteUserReg(UserRegNaming("C:\\\\Program Files\\\\Gone\\\\app.exe"));
    EXPECT_EQ(VersionOf({}), "1.0");
}

TEST_F(MessengerVersionTest, ThePrefixComesFromTheChoiceThenWineprefixThenHome) {
    const test::WinePrefixTree atHome(home.Root() / ".wine", UserRegNaming("C:\\\\app.exe"));
    atHome.WriteOnDriveC("app.exe", PeWithVersion("1.1"));
    // Forward slashes and a lower-case drive letter must resolve as well.
    const test::WinePrefixTree environment(home.Root() / "environment", UserRegNaming("c:/App.exe"));
    environment.WriteOnDriveC("app.exe", PeWithVersion("2.2"));
    const test::WinePrefixTree chosen(home.Root() / "chosen", UserRegNaming("C:\\\\APP.EXE"));
    chosen.WriteOnDriveC("app.exe", PeWithVersion("3.3"));
    std::filesystem::create_directories(home.Root() / "not a prefix");

    EXPECT_EQ(VersionOf({}), "1.1");
    home.Replace("WINEPREFIX", environment.Path());
    EXPECT_EQ(VersionOf({}), "2.2");
    EXPECT_EQ(VersionOf(Choices(chosen.Path().string())), "3.3");
    // A chosen folder that is not a prefix gives empty text instead of falling back to WINEPREFIX
    // or home.
    EXPECT_EQ(VersionOf(Choices((home.Root() / "not a prefix").string())), "");
}

TEST_F(MessengerVersionTest, TheChosenExecutableWins) {
    const test::WinePrefixTree wine(home.Root() / ".wine", UserRegNaming("C:\\\\app.exe"));
    wine.WriteOnDriveC("app.exe", PeWithVersion("5.9.3702"));
    const std::string chosen = WriteExecutable("chosen/messenger.exe", PeWithVersion("6.0"));
    // The chosen executable is returned even though the home prefix names another.
    EXPECT_EQ(GetMessengerPath(Choices("", chosen)), chosen);
    EXPECT_EQ(VersionOf(Choices("", chosen)), "6.0");
    EXPECT_EQ(VersionOf(Choices(wine.Path().string(), chosen)), "6.0");
    // Even a choice that names no file: it is the user's, and the options refuse such a path.
    EXPECT_EQ(VersionOf(Choices("", (home.Root() / "gone.exe").string())), "");
}

} // namespace
} // namespace kestrelite
