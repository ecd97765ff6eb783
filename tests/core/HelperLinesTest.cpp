// The line splitter that both ends of the Wine helper's protocol use.

#include "core/HelperLines.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

// Feeds the bytes and takes every line they complete.
std::vector<std::string> Feed(LineSplitter& splitter, std::string_view bytes) {
    splitter.Feed(bytes);
    std::vector<std::string> lines;
    while (std::optional<std::string> line = splitter.Next()) {
        lines.push_back(std::move(*line));
    }
    return lines;
}

std::vector<std::string> FeedInPieces(const std::string& stream, const std::vector<std::size_t>& pieces) {
    LineSplitter splitter;
    std::vector<std::string> lines;
    std::size_t at = 0;
    for (std::size_t size : pieces) {
        for (std::string& line : Feed(splitter, std::string_view(stream).substr(at, size))) {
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
    EXPECT_EQ(Feed(splitter, "\n\nok\r\n"), (std::vector<std::string>{"", "", "ok\r"}));
}

TEST(LineSplitterTest, ALineOverTheLimitIsDroppedWholeAndTheNextKept) {
    LineSplitter splitter;
    const std::string longest(MaxHelperLine, 'a');
    EXPECT_EQ(Feed(splitter, longest + "\n"), std::vector<std::string>{longest});

    EXPECT_TRUE(Feed(splitter, std::string(MaxHelperLine - 1, 'b')).empty());
    EXPECT_TRUE(Feed(splitter, "bb").empty());
    EXPECT_TRUE(Feed(splitter, std::string(3 * MaxHelperLine, 'c')).empty());
    EXPECT_EQ(Feed(splitter, "c\nnext\n"), std::vector<std::string>{"next"});
    EXPECT_EQ(splitter.DroppedLines(), 1u);
}

TEST(LineSplitterTest, SplitterJoinsPiecesAndDropsOverlongLinesWhole) {
    LineSplitter splitter;
    splitter.Feed("hel");
    EXPECT_EQ(splitter.Next(), std::nullopt);
    splitter.Feed("lo\t1\ngone\t5\n\nti");
    EXPECT_EQ(splitter.Next(), "hello\t1");
    EXPECT_EQ(splitter.Next(), "gone\t5");
    EXPECT_EQ(splitter.Next(), "");
    EXPECT_EQ(splitter.Next(), std::nullopt);

    // A line that grows past the limit across several reads is dropped up to its LF; the next one comes whole.
    const std::string half(MaxHelperLine / 2 + 1, 'x');
    splitter.Feed(half);
    splitter.Feed(half);
    splitter.Feed(half + "\ngone\t7\n");
    EXPECT_EQ(splitter.Next(), "gone\t7");
    EXPECT_EQ(splitter.Next(), std::nullopt);
    EXPECT_EQ(splitter.DroppedLines(), 1u);

    // A line of exactly the limit is kept.
    const std::string full(MaxHelperLine, 'y');
    splitter.Feed(full + "\n");
    EXPECT_EQ(splitter.Next(), full);
}

} // namespace
} // namespace kestrelite
