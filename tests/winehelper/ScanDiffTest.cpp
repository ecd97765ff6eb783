/*
 * Tests DiffScans, which compares the previous and the current scan of windows, each a handle with
 * its class and title, and gives the handles gone, the windows retitled and the windows appeared.
 */
#include "winehelper/ScanDiff.h"

#include <gtest/gtest.h>

namespace kestrelite::winehelper {
namespace {

std::vector<std::uint64_t> Handles(const std::vector<SeenWindow>& windows) {
    std::vector<std::uint64_t> handles;
    for (const SeenWindow& seen : windows) {
        handles.push_back(seen.window);
    }
    return handles;
}

// With no previous scan every window appears, in the order of the current scan.
TEST(ScanDiffTest, AtTheFirstScanEveryWindowIsNewInScanOrder) {
    const ScanChanges changes = DiffScans({}, {{30, "FakeBuddyList", "Buddy List"}, {10, "AIM_IMessage", "Bob"}});
    EXPECT_EQ(Handles(changes.appeared), (std::vector<std::uint64_t>{30, 10}));
    EXPECT_EQ(changes.appeared[1].className, "AIM_IMessage");
    EXPECT_EQ(changes.appeared[1].title, "Bob");
    EXPECT_TRUE(changes.gone.empty());
    EXPECT_TRUE(changes.retitled.empty());
}

TEST(ScanDiffTest, TitlesClassesAndHandlesDecideWhatChanged) {
    const std::vector<SeenWindow> before = {
        {1, "FakeBuddyList", "Buddy List"},
        {2, "AIM_IMessage", ""},
        {3, "AIM_IMessage", "Carol - Instant Message"},
        {4, "FakeChatDecoy", "Dave - Instant Message"},
    };
    // Handle 1 is unchanged, 2 keeps its class with a new title, 3 is missing, 4 changed class and
    // 5 is new.
    const std::vector<SeenWindow> now = {
        {5, "#32770", "Wizard"},
        {4, "AIM_IMessage", "Dave - Instant Message"},
        {2, "AIM_IMessage", "Bob - Instant Message"},
        {1, "FakeBuddyList", "Buddy List"},
    };
    const ScanChanges changes = DiffScans(before, now);
    // 3 went; 4 came back with another class, so it is another window.
    EXPECT_EQ(changes.gone, (std::vector<std::uint64_t>{3, 4}));
    EXPECT_EQ(Handles(changes.retitled), std::vector<std::uint64_t>{2});
    EXPECT_EQ(changes.retitled[0].title, "Bob - Instant Message");
    // Gone follows the order of the previous scan, appeared that of the current one.
    EXPECT_EQ(Handles(changes.appeared), (std::vector<std::uint64_t>{5, 4}));
    EXPECT_EQ(changes.appeared[1].className, "AIM_IMessage");
}

TEST(ScanDiffTest, TheSameScanTwiceChangesNothing) {
    const std::vector<SeenWindow> scan = {{1, "FakeBuddyList", "Buddy List"}, {2, "AIM_IMessage", "x"}};
    const ScanChanges changes = DiffScans(scan, scan);
    EXPECT_TRUE(changes.gone.empty());
    EXPECT_TRUE(changes.retitled.empty());
    EXPECT_TRUE(changes.appeared.empty());
}

} // namespace
} // namespace kestrelite::winehelper
