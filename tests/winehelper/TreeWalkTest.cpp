/*
 * Tests WalkTree over FakeWindows, an in-memory tree of first-child and next-sibling links with a
 * set of windows that fail to describe themselves. The cases check the walk order, the bound of
 * 1000 listed children counted over all levels, that a looping sibling list still ends, and that
 * one silent child fails the whole walk with a reason.
 */
#include "winehelper/TreeWalk.h"

#include <map>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite::winehelper {
namespace {

// Windows numbered from 1; 0 ends a list.
struct FakeWindows {
    using Window = int;

    int FirstChild(int window) const { return At(first, window); }
    int NextSibling(int window) const { return At(next, window); }
    // Fills only the two handles, so the tests compare (window, parent) pairs; false for a window
    // in silent.
    bool Describe(int window, int parent, ChildWindow& child) const {
        child.window = static_cast<std::uint64_t>(window);
        child.parent = static_cast<std::uint64_t>(parent);
        return !silent.contains(window);
    }

    // Gives parent the children, in that order.
    void Add(int parent, const std::vector<int>& children) {
        // children must not be empty; the last child gets no next link, so its list ends with 0.
        first[parent] = children.front();
        for (std::size_t i = 0; i + 1 < children.size(); ++i) {
            next[children[i]] = children[i + 1];
        }
    }

    std::map<int, int> first;
    std::map<int, int> next;
    std::set<int> silent; // windows that do not answer

private:
    // 0 for a window with no link, which ends the list.
    static int At(const std::map<int, int>& links, int window) {
        const auto it = links.find(window);
        return it == links.end() ? 0 : it->second;
    }
};

// The (window, parent) pairs of a walk.
std::vector<std::pair<std::uint64_t, std::uint64_t>> Pairs(const std::vector<ChildWindow>& children) {
    std::vector<std::pair<std::uint64_t, std::uint64_t>> pairs;
    for (const ChildWindow& child : children) {
        pairs.emplace_back(child.window, child.parent);
    }
    return pairs;
}

// Consecutive numbers: Numbers(10, 3) is {10, 11, 12}.
std::vector<int> Numbers(int from, int count) {
    std::vector<int> numbers;
    for (int i = 0; i < count; ++i) {
        numbers.push_back(from + i);
    }
    return numbers;
}

TEST(TreeWalkTest, ParentsComeBeforeTheirChildrenAndAfterTheirElderSiblingsSubtrees) {
    FakeWindows windows;
    windows.Add(1, {2, 3});
    windows.Add(2, {4, 5});
    windows.Add(5, {6});
    std::vector<ChildWindow> children;
    std::string reason;
    ASSERT_TRUE(WalkTree(windows, 1, children, reason)) << reason;
    // Depth first, each window before its children: 2, then its subtree 4, 5, 6, then 3.
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> expected = {{2, 1}, {4, 2}, {5, 2}, {6, 5}, {3, 1}};
    EXPECT_EQ(Pairs(children), expected);
}

TEST(TreeWalkTest, AnAnswerHoldsAtMostOneThousandChildren) {
    struct Case {
        const char* name;
        int direct; // children of the root
        int nested; // children of the root's first child
        bool ok;
    };
    const Case cases[] = {
        {"exactly the bound, all beside each other", 1000, 0, true},
        {"exactly the bound, in two levels", 500, 500, true},
        {"one more", 1001, 0, false},
        {"one more, in two levels", 501, 500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        FakeWindows windows;
        windows.Add(1, Numbers(10, c.direct));
        if (c.nested > 0) {
            // Nested windows start at 5000 so they never share a number with the direct ones,
            // which reach at most 1010.
            windows.Add(10, Numbers(5000, c.nested));
        }
        std::vector<ChildWindow> children;
        std::string reason;
        EXPECT_EQ(WalkTree(windows, 1, children, reason), c.ok);
        // The bound counts every listed child at any depth, and even a failed walk holds no more
        // than 1000.
        EXPECT_EQ(reason, c.ok ? "" : "more than 1000 child windows");
        EXPECT_LE(children.size(), 1000u);
    }
}

// A child list that changes under the walk may lead back to a window already listed: the walk still ends.
TEST(TreeWalkTest, ASiblingListThatLoopsEndsAtTheBound) {
    FakeWindows windows;
    windows.Add(1, {2, 3});
    // 3's next sibling is 2 again, so the list 2, 3, 2, 3 never reaches 0 and only the bound stops
    // it.
    windows.next[3] = 2;
    std::vector<ChildWindow> children;
    std::string reason;
    EXPECT_FALSE(WalkTree(windows, 1, children, reason));
    EXPECT_EQ(reason, "more than 1000 child windows");
}

TEST(TreeWalkTest, AChildThatDoesNotAnswerFailsTheWalk) {
    FakeWindows windows;
    windows.Add(1, {2, 3});
    windows.Add(2, {4});
    // 4 is a grandchild, so a failure below the first level also fails the walk.
    windows.silent.insert(4);
    std::vector<ChildWindow> children;
    std::string reason;
    EXPECT_FALSE(WalkTree(windows, 1, children, reason));
    EXPECT_EQ(reason, "a child window did not answer");
}

} // namespace
} // namespace kestrelite::winehelper
