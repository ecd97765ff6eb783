/*
 * Checks GetRegString, SetRegString and DeleteRegValue as they map onto the current user's
 * RegistryStore. Names match without case, only plain text values are read and they end at their
 * first zero byte, and different roots keep their values apart. One value is routed elsewhere: the
 * program's value under the Run key becomes an autostart desktop entry instead of a stored value.
 */
#include "platform/registry/Registry.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/registry/AutostartEntry.h"
#include "platform/registry/RegistryStore.h"
#include "support/FileFixtures.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;

constexpr auto User = RegistryRoot::CurrentUser;
// The start-up key. Its value named Kestrelite is kept as a desktop entry and its other values in
// the store.
const std::string RunKey = "Software\\Microsoft\\Windows\\CurrentVersion\\Run";
const std::string MessengerKey = "Software\\America Online\\AOL Instant Messenger (TM)\\CurrentVersion\\AppPath";

class RegistryTest : public ::testing::Test {
protected:
    test::TemporaryHome home;
    // Where the start-up value appears as a file, below the temporary home's configuration folder.
    std::filesystem::path autostart = home.Root() / "config" / "autostart" / "kestrelite.desktop";
};

TEST_F(RegistryTest, TextValuesReadBackAsWritten) {
    SetRegString(User, MessengerKey, "", "/opt/messenger/aim.exe");
    SetRegString(User, "Software\\Test", "Empty", "");
    EXPECT_EQ(GetRegString(User, MessengerKey, ""), "/opt/messenger/aim.exe");
    // Key path and value name match without case, and an empty text reads back as empty, not as
    // missing.
    EXPECT_EQ(GetRegString(User, "software\\TEST", "empty"), "");
    // The empty text is a REG_SZ of length 0, without a terminating zero byte.
    EXPECT_EQ(RegistryStore::ForCurrentUser().Query("Software\\Test", "Empty"),
              (RegistryValue{RegistryType::String, ""}));
    EXPECT_EQ(RegistryStore::ForCurrentUser().Query(MessengerKey, "")->data, "/opt/messenger/aim.exe");
}

TEST_F(RegistryTest, OnlyTextValuesAreReadAndCutAtTheirZeroByte) {
    const RegistryStore store = RegistryStore::ForCurrentUser();
    const struct {
        const char* label;
        RegistryValue stored;
        std::optional<std::string> read;
    } cases[] = {
        {"text with its terminating zero", {RegistryType::String, "abc\0"s}, "abc"},
        {"text without one", {RegistryType::String, "abc"}, "abc"},
        {"text with bytes after a zero", {RegistryType::String, "ab\0cd"s}, "ab"},
        {"expandable text", {RegistryType::ExpandString, "abc"}, std::nullopt},
        {"32-bit number", {RegistryType::Number, "\1\0\0\0"s}, std::nullopt},
        {"binary", {RegistryType::Binary, "abc"}, std::nullopt},
    };
    // Each case overwrites the same value, so the read shows only that case's type.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(store.Set("Software\\Test", "Value", c.stored));
        EXPECT_EQ(GetRegString(User, "Software\\Test", "Value"), c.read);
    }
}

TEST_F(RegistryTest, MissingValuesAndOtherRootsGiveNothing) {
    EXPECT_FALSE(GetRegString(User, "Software\\Nothing", "").has_value());
    SetRegString(User, "Software\\Test", "Named", "x");
    // The unnamed default value is separate from a named one, and writing "Named" does not create
    // it.
    EXPECT_FALSE(GetRegString(User, "Software\\Test", "").has_value());
    // A root other than CurrentUser. Values written under it and under CurrentUser are not visible
    // to each other.
    const auto machine = static_cast<RegistryRoot>(0x80000002);
    SetRegString(machine, "Software\\Test", "Other", "x");
    EXPECT_FALSE(GetRegString(machine, "Software\\Test", "Named").has_value());
    EXPECT_FALSE(GetRegString(User, "Software\\Test", "Other").has_value());
}

TEST_F(RegistryTest, DeletingAMissingValueChangesNothing) {
    SetRegString(User, "Software\\Test", "Kept", "x");
    // Deleting a missing value or key must not rewrite the store file, which the byte comparison
    // shows.
    const std::string before = test::ReadBytes(RegistryStore::ForCurrentUser().File());
    DeleteRegValue(User, "Software\\Test", "Missing");
    DeleteRegValue(User, "Software\\Absent", "");
    EXPECT_EQ(test::ReadBytes(RegistryStore::ForCurrentUser().File()), before);
    // Deletion matches key and name without case.
    DeleteRegValue(User, "SOFTWARE\\TEST", "KEPT");
    EXPECT_FALSE(GetRegString(User, "Software\\Test", "Kept").has_value());
}

TEST_F(RegistryTest, StartupEntryIsADesktopEntryWithAQuotedCommand) {
    // The path is quoted with both escape layers, so each quote in it becomes backslash,
    // backslash, quote in the Exec line.
    const std::string program = "/home/a user/My \"Apps\"/kestrelite";
    SetRegString(User, RunKey, "Kestrelite", program);
    EXPECT_EQ(test::ReadBytes(autostart), "[Desktop Entry]\n"
                                          "Type=Application\n"
                                          "Name=Kestrelite\n"
                                          "Icon=kestrelite\n"
                                          "Exec=\"/home/a user/My \\\\\"Apps\\\\\"/kestrelite\"\n"
                                          "X-GNOME-Autostart-enabled=true\n");
    EXPECT_EQ(GetRegString(User, RunKey, "Kestrelite"), program);
    // The start-up value is found under any spelling of key and name, like stored values.
    EXPECT_EQ(GetRegString(User, "software\\microsoft\\windows\\currentversion\\run", "KESTRELITE"), program);
    // The start-up entry is not kept in the store.
    EXPECT_FALSE(RegistryStore::ForCurrentUser().Query(RunKey, "Kestrelite").has_value());
    DeleteRegValue(User, RunKey, "Kestrelite");
    EXPECT_FALSE(std::filesystem::exists(autostart));
    EXPECT_FALSE(GetRegString(User, RunKey, "Kestrelite").has_value());
}

TEST_F(RegistryTest, OtherValuesOfTheRunKeyLiveInTheStore) {
    // Only the program's own name goes to the desktop entry. Another name under the Run key is
    // stored normally and writes no entry file.
    SetRegString(User, RunKey, "Other", "x");
    EXPECT_EQ(GetRegString(User, RunKey, "Other"), "x");
    EXPECT_FALSE(std::filesystem::exists(autostart));
}

} // namespace
} // namespace kestrelite
