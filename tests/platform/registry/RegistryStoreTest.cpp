/*
 * Checks RegistryStore, which keeps registry values in one file and rewrites it on each change.
 * Set and Delete report success, Query reads the file as it stands, and ForCurrentUser places the
 * file below XDG_CONFIG_HOME as set at the moment of the call. The tests read the file through
 * ParseRegistryFile or compare its bytes to show what a call changed or left untouched.
 */
#include "platform/registry/RegistryStore.h"

#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "platform/registry/RegistryFile.h"
#include "support/FileFixtures.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;

// Creates the parent folders first, since the store's file lies in a subfolder that does not exist
// yet.
void WriteText(const std::filesystem::path& file, const std::string& text) {
    std::filesystem::create_directories(file.parent_path());
    std::ofstream(file, std::ios::binary) << text;
}

class RegistryStoreTest : public ::testing::Test {
protected:
    test::TemporaryHome home;
    // The store's folder is not made in advance, so the first Set has to create it.
    RegistryStore store{home.Root() / "store" / "registry.dat"};
};

TEST_F(RegistryStoreTest, MissingFileHasNoValues) {
    // A query on a missing file gives nothing and does not create the file.
    EXPECT_FALSE(store.Query("Software\\A", "").has_value());
    EXPECT_FALSE(std::filesystem::exists(store.File()));
}

TEST_F(RegistryStoreTest, ValuesOfEveryTypeReadBackAfterOtherWrites) {
    const RegistryValue text{RegistryType::String, "folder"};
    const RegistryValue number{RegistryType::Number, "\x2A\0\0\0"s};
    const RegistryValue binary{RegistryType::Binary, "\0\xFF"s};
    ASSERT_TRUE(store.Set("Software\\A", "Text", text));
    ASSERT_TRUE(store.Set("Software\\A", "Number", number));
    ASSERT_TRUE(store.Set("Software\\B", "", binary));
    EXPECT_EQ(store.Query("Software\\A", "Text"), text);
    EXPECT_EQ(store.Query("Software\\A", "Number"), number);
    EXPECT_EQ(store.Query("Software\\B", ""), binary);
    // A value name set under one key is not found under another.
    EXPECT_FALSE(store.Query("Software\\B", "Text").has_value());
}

TEST_F(RegistryStoreTest, NamesCompareWithoutCaseAndKeepTheirFirstSpelling) {
    ASSERT_TRUE(store.Set("Software\\Winamp", "Path", {RegistryType::String, "one"}));
    // The second Set replaces the first value because names match without case, and the file keeps
    // the key path spelled as in the first Set.
    ASSERT_TRUE(store.Set("SOFTWARE\\WINAMP", "PATH", {RegistryType::String, "two"}));
    EXPECT_EQ(store.Query("software\\winamp", "path")->data, "two");
    const RegistryEntries entries = ParseRegistryFile(test::ReadBytes(store.File()));
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries.begin()->second.keyPath, "Software\\Winamp");
}

TEST_F(RegistryStoreTest, DeleteRemovesOnlyThatValue) {
    ASSERT_TRUE(store.Set("K", "a", {RegistryType::String, "1"}));
    ASSERT_TRUE(store.Set("K", "b", {RegistryType::String, "2"}));
    // Delete matches without case and gives true only when a value was removed.
    EXPECT_TRUE(store.Delete("k", "A"));
    EXPECT_FALSE(store.Query("K", "a").has_value());
    EXPECT_EQ(store.Query("K", "b")->data, "2");
    const std::string before = test::ReadBytes(store.File());
    // Deleting a missing value gives false and does not rewrite the file, so its bytes stay
    // identical.
    EXPECT_FALSE(store.Delete("K", "missing"));
    EXPECT_EQ(test::ReadBytes(store.File()), before);
}

TEST_F(RegistryStoreTest, DamagedFileReadsAsEmptyAndIsReplacedByTheNextWrite) {
    // The header claims nine values but garbage follows, so the file parses as empty, and the next
    // Set writes a fresh file instead of failing.
    WriteText(store.File(), "KREG\x01\0\0\0\x09garbage"s);
    EXPECT_FALSE(store.Query("K", "").has_value());
    ASSERT_TRUE(store.Set("K", "", {RegistryType::String, "fresh"}));
    EXPECT_EQ(store.Query("K", "")->data, "fresh");
}

TEST_F(RegistryStoreTest, FailedWriteLeavesTheOldFileAndNoTemporaryFiles) {
    ASSERT_TRUE(store.Set("K", "", {RegistryType::String, "kept"}));
    const std::string before = test::ReadBytes(store.File());
    // A value name longer than the format's two-byte length cannot be stored.
    EXPECT_FALSE(store.Set("K", std::string(70000, 'n'), {RegistryType::String, "x"}));
    // A folder in the way of the file makes the rename fail.
    RegistryStore blocked(home.Root() / "blocked");
    // A folder with content stands at the blocked store's file path, so the new file cannot
    // replace it.
    std::filesystem::create_directories(home.Root() / "blocked" / "inside");
    EXPECT_FALSE(blocked.Set("K", "", {RegistryType::String, "x"}));
    EXPECT_EQ(test::ReadBytes(store.File()), before);
    // Only registry.dat may remain in the first store's folder, so the rejected Set left no
    // temporary file beside it.
    for (const auto& item : std::filesystem::directory_iterator(store.File().parent_path())) {
        EXPECT_EQ(item.path().filename(), "registry.dat");
    }
    // The blocked store's file lies in the home root, and no name containing .tmp- may be left
    // there.
    for (const auto& item : std::filesystem::directory_iterator(home.Root())) {
        EXPECT_EQ(item.path().filename().string().find(".tmp-"), std::string::npos) << item.path();
    }
}

TEST_F(RegistryStoreTest, CurrentUserStoreFollowsTheEnvironmentAtEachCall) {
    ASSERT_TRUE(RegistryStore::ForCurrentUser().Set("K", "", {RegistryType::String, "first"}));
    // With the temporary home, the current user's file lies at config/kestrelite/registry.dat
    // below it.
    EXPECT_EQ(RegistryStore::ForCurrentUser().File(), home.Root() / "config" / "kestrelite" / "registry.dat");
    // Once XDG_CONFIG_HOME moves, a new ForCurrentUser call uses the new folder, where the value
    // written before is not found.
    home.Replace("XDG_CONFIG_HOME", home.Root() / "other");
    EXPECT_FALSE(RegistryStore::ForCurrentUser().Query("K", "").has_value());
    EXPECT_EQ(RegistryStore::ForCurrentUser().File(), home.Root() / "other" / "kestrelite" / "registry.dat");
}

} // namespace
} // namespace kestrelite
