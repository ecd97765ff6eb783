#include "winehelper/LineSplitter.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "winehelper/LineProtocol.h"

namespace kestrelite::winehelper {
namespace {

std::vector<std::string> FeedInPieces(const std::string& stream, const std::vector<std::size_t>& pieces) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t size : pieces) {
        for (std::string& line : splitter.Feed(std::string_view(stream).substr(at, size))) {
            lines.push_back(std::move(line));
        }
        at += size;
    }
    return lines;
}

TEST(LineSplitterTest, LinesComeOutWholeHoweverTheReadsCutThem) {
    // 20 bytes: two lines of 10 and 9 bytes, then the start of a third.
    const std::string stream = "title\t1\t2\ntree\t3\t4\nf";
    const std::vector<std::string> expected = {"title\t1\t2", "tree\t3\t4"};
    std::vector<std::size_t> oneByOne(stream.size(), 1);
    struct Case {
        const char* name;
        std::vector<std::size_t> pieces;
    };
    const Case cases[] = {
        {"at once", {stream.size()}},
        {"byte by byte", oneByOne},
        {"4 + 10 + 6", {4, 10, 6}},
        {"line by line", {10, 9, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FeedInPieces(stream, c.pieces), expected);
    }
}

TEST(LineSplitterTest, EmptyLinesAndACarriageReturnStayAsTheyCame) {
    LineSplitter splitter;
    EXPECT_EQ(splitter.Feed("\n\nok\r\n"), (std::vector<std::string>{"", "", "ok\r"}));
}

TEST(LineSplitterTest, ALineOverTheLimitIsDroppedWholeAndTheNextKept) {
    LineSplitter splitter;
    const std::string longest(MaxLineBytes, 'a');
    EXPECT_EQ(splitter.Feed(longest + "\n"), std::vector<std::string>{longest});

    EXPECT_TRUE(splitter.Feed(std::string(MaxLineBytes - 1, 'b')).empty());
    EXPECT_TRUE(splitter.Feed("bb").empty());
    EXPECT_TRUE(splitter.Feed(std::string(3 * MaxLineBytes, 'c')).empty());
    EXPECT_EQ(splitter.Feed("c\nnext\n"), std::vector<std::string>{"next"});
}

} // namespace
} // namespace kestrelite::winehelper
