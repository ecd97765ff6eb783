#include "sources/MessengerVersion.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry/Registry.h"
#include "support/PeBuilder.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

const std::string MessengerKey = "Software\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\AppPath";

class MessengerVersionTest : public ::testing::Test {
protected:
    std::string WriteExecutable(const std::string& name, const std::string& bytes) {
        const std::filesystem::path file = home.Root() / "Program Files" / name;
        std::filesystem::create_directories(file.parent_path());
        std::ofstream(file, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file.string();
    }

    test::TemporaryHome home;
};

TEST_F(MessengerVersionTest, ProductVersionOfTheFirstTranslation) {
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
    ReadMessengerVersion(live);
    EXPECT_EQ(GetMessengerPath(), "");
    EXPECT_EQ(live.Get(LiveValue::MessengerVersion), "");

    const std::string path = WriteExecutable(
        "A \"quoted\" folder/aim.exe",
        test::PeFile(test::VersionInfo("040904B0", {{"ProductVersion", "5.9.3702"}}, {{0x0409, 0x04B0}})));
    SetRegString(RegistryRoot::CurrentUser, MessengerKey, "", path);
    EXPECT_EQ(GetMessengerPath(), path);
    ReadMessengerVersion(live);
    EXPECT_EQ(live.Get(LiveValue::MessengerVersion), "5.9.3702");

    SetRegString(RegistryRoot::CurrentUser, MessengerKey, "", (home.Root() / "gone.exe").string());
    ReadMessengerVersion(live);
    EXPECT_EQ(live.Get(LiveValue::MessengerVersion), "");
    EXPECT_EQ(ReadVersionInfo("", "ProductVersion"), "");
    EXPECT_EQ(ReadVersionInfo(WriteExecutable("notes.txt", "plain text, not an executable"), "ProductVersion"), "");
}

} // namespace
} // namespace kestrelite
