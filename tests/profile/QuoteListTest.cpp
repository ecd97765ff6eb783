/*
 * Tests the quote-list functions against a real temporary file and a fake list control, together
 * with QuoteCache's loading and drawing. The fixture's Write and Read use binary mode, so CRLF
 * line ends reach the file and come back byte for byte. FolderNames lists the folder so that any
 * file an operation leaves beside the list shows up. Each test writes the file, runs LoadQuotes,
 * AddQuote, EditQuote or RemoveQuote, and compares both the file's bytes and list.items.
 */
#include "profile/QuoteList.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeListControl.h"
#include "profile/QuoteCache.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

class QuoteListTest : public ::testing::Test {
protected:
    void Write(const std::string& content) {
        std::ofstream out(path, std::ios::binary);
        out << content;
    }

    std::string Read() const {
        std::ifstream in(path, std::ios::binary);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }

    // Every name in the folder, so that a temporary file left behind shows.
    std::vector<std::string> FolderNames() const {
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.Path())) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }

    test::TemporaryFolder folder;
    std::string path = folder.File("list.txt");
    FakeListControl list;
};

TEST_F(QuoteListTest, LoadQuotesAddsTheNonEmptyLinesAtTheEnd) {
    // The empty line is skipped, and the three quotes come after the item already in the list.
    Write("one\r\n\r\ntwo\r\nthree\r\n");
    list.items = {"kept"};
    LoadQuotes(list, path);
    EXPECT_EQ(list.items, (std::vector<std::string>{"kept", "one", "two", "three"}));

    list.Clear();
    Write("a\nb\n"); // LF alone does not end a line
    LoadQuotes(list, path);
    EXPECT_EQ(list.items, (std::vector<std::string>{"a\nb\n"}));

    list.Clear();
    // Neither a missing file nor a folder adds anything to the list.
    LoadQuotes(list, folder.File("missing.txt"));
    LoadQuotes(list, folder.Path().string());
    EXPECT_TRUE(list.items.empty());
}

TEST_F(QuoteListTest, AddQuoteAppendsToTheFileAndTheList) {
    Write("a\r\nb\r\n");
    // Whether or not the file ends in CRLF, the add appends CRLF, the quote and CRLF: "a\r\nb\r\n"
    // gains "\r\nc\r\n", and so does "a\r\nb". The list receives just the new quote.
    ASSERT_TRUE(AddQuote(list, path, "c"));
    EXPECT_EQ(Read(), "a\r\nb\r\n\r\nc\r\n");
    EXPECT_EQ(list.items, (std::vector<std::string>{"c"}));

    Write("a\r\nb");
    ASSERT_TRUE(AddQuote(list, path, "c"));
    EXPECT_EQ(Read(), "a\r\nb\r\nc\r\n");
    // Only the list file is in the folder, so no temporary file was left behind.
    EXPECT_EQ(FolderNames(), (std::vector<std::string>{"list.txt"}));
}

TEST_F(QuoteListTest, TwoQuotesAddedToANewFileThenTheFirstRemoved) {
    // The first add creates the missing file, so it starts with CRLF, as every appended quote
    // does.
    ASSERT_TRUE(AddQuote(list, path, "first"));
    ASSERT_TRUE(AddQuote(list, path, "second"));
    EXPECT_EQ(Read(), "\r\nfirst\r\n\r\nsecond\r\n");
    EXPECT_EQ(list.items, (std::vector<std::string>{"first", "second"}));

    list.selected = 0;
    // The remove rewrites the whole file: the empty lines are dropped and the remaining quote ends
    // with CRLF.
    ASSERT_TRUE(RemoveQuote(list, path));
    EXPECT_EQ(Read(), "second\r\n");
    EXPECT_EQ(list.items, (std::vector<std::string>{"second"}));
}

TEST_F(QuoteListTest, RemoveQuoteDropsTheSelectedQuoteAndEmptyLines) {
    struct Case {
        std::string name, content;
        std::int16_t selected;
        std::string expected;
        std::vector<std::string> items; // the list afterwards
    };
    // Removing the only quote leaves a single CRLF. With no valid selection nothing is removed,
    // yet the file is still rewritten: it loses its empty lines and gains a final CRLF.
    const std::vector<Case> cases = {
        {"middle", "a\r\nb\r\nc\r\n", 1, "a\r\nc\r\n", {"a", "c"}},
        {"last, with empty lines", "\r\na\r\n\r\nb\r\n\r\n", 1, "a\r\n", {"a"}},
        {"the only one", "a\r\n", 0, "\r\n", {}},
        {"nothing selected", "\r\na\r\n\r\nb", -1, "a\r\nb\r\n", {"a", "b"}},
        {"past the end", "a\r\nb\r\n", 5, "a\r\nb\r\n", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.content);
        list.Clear();
        LoadQuotes(list, path);
        list.selected = c.selected;
        ASSERT_TRUE(RemoveQuote(list, path));
        EXPECT_EQ(Read(), c.expected);
        EXPECT_EQ(list.items, c.items);
    }
}

TEST_F(QuoteListTest, EditQuoteReplacesTheNthQuote) {
    struct Case {
        std::string name, content;
        std::int16_t n;
        std::string expected;
        std::vector<std::string> items; // the list afterwards
    };
    // Empty lines are not counted when finding quote n. In every case but the one where the edited
    // quote is the file's first line, the expected file starts with CRLF and keeps no empty lines.
    // An n past the end still rewrites the file.
    const std::vector<Case> cases = {
        {"second of three", "a\r\nb\r\nc\r\n", 1, "\r\na\r\nX\r\nc\r\n", {"a", "X", "c"}},
        {"first, on the first line", "a\r\nb\r\nc\r\n", 0, "X\r\nb\r\nc\r\n", {"X", "b", "c"}},
        {"first, after an empty line", "\r\na\r\nb\r\n", 0, "\r\nX\r\nb\r\n", {"X", "b"}},
        {"empty lines skipped in counting", "a\r\n\r\n\r\nb\r\nc", 2, "\r\na\r\nb\r\nX\r\n", {"a", "b", "X"}},
        {"past the end", "a\r\nb\r\n", 7, "\r\na\r\nb\r\n", {"a", "b"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Write(c.content);
        list.Clear();
        LoadQuotes(list, path);
        ASSERT_TRUE(EditQuote(list, path, c.n, "X"));
        EXPECT_EQ(Read(), c.expected);
        EXPECT_EQ(list.items, c.items);
    }
}

TEST_F(QuoteListTest, AFileThatCannotBeReadIsNeverOverwritten) {
    // Something is there but is no readable list: a folder, or a file far too large to be one.
    const std::string folderPath = folder.File("folder");
    std::filesystem::create_directory(folderPath);
    std::filesystem::create_directory(std::filesystem::path(folderPath) / "inside");
    const std::string hugePath = folder.File("huge.txt");
    {
        std::ofstream out(hugePath, std::ios::binary);
        out << "quote\r\n";
    }
    // 17 MiB, which is 17,825,792 bytes, most of them zero after the first quote.
    std::filesystem::resize_file(hugePath, 17u * 1024u * 1024u);

    for (const std::string& target : {folderPath, hugePath}) {
        SCOPED_TRACE(target);
        list.items = {"a", "b"};
        list.selected = 0;
        EXPECT_FALSE(AddQuote(list, target, "new"));
        EXPECT_FALSE(EditQuote(list, target, 0, "new"));
        EXPECT_FALSE(RemoveQuote(list, target));
        EXPECT_EQ(list.items, (std::vector<std::string>{"a", "b"}));
    }
    // After all three failed calls, the folder's content and the file's size are exactly as they
    // were.
    EXPECT_TRUE(std::filesystem::is_directory(std::filesystem::path(folderPath) / "inside"));
    EXPECT_EQ(std::filesystem::file_size(hugePath), 17u * 1024u * 1024u);
}

TEST_F(QuoteListTest, AFailedWriteChangesNeitherFileNorList) {
    const std::string inMissingFolder = folder.File("no-such-folder/list.txt");
    // The add fails, the list stays empty, and no file appears.
    EXPECT_FALSE(AddQuote(list, inMissingFolder, "q"));
    EXPECT_TRUE(list.items.empty());
    EXPECT_FALSE(std::filesystem::exists(inMissingFolder));
}

TEST_F(QuoteListTest, RewritesKeepTheFilePermissions) {
    Write("a\r\n");
    // The file is narrowed to owner read and write, so the check below can tell whether the
    // rewrite kept that mode.
    std::filesystem::permissions(path, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
    ASSERT_TRUE(AddQuote(list, path, "b"));
    EXPECT_EQ(std::filesystem::status(path).permissions() & std::filesystem::perms::all,
              std::filesystem::perms::owner_read | std::filesystem::perms::owner_write);
}

TEST_F(QuoteListTest, ListQuoteFilesShowsTheListsByName) {
    const std::filesystem::path quotes = folder.Path() / "quotes";
    std::filesystem::create_directory(quotes);
    // ".hidden" and the "sub" folder must not be listed, while "c", which has no extension, must
    // be.
    for (const char* name : {"b.txt", "A.txt", ".hidden", "c"}) {
        std::ofstream(quotes / name) << "x\r\n";
    }
    std::filesystem::create_directory(quotes / "sub");
    list.items = {"stale"};
    // The stale item is replaced, not added to.
    ListQuoteFiles(list, quotes.string());
    EXPECT_EQ(list.items, (std::vector<std::string>{"A.txt", "b.txt", "c"}));

    // A missing folder leaves the list empty.
    ListQuoteFiles(list, (folder.Path() / "missing").string());
    EXPECT_TRUE(list.items.empty());
}

TEST_F(QuoteListTest, TheCacheDrawsEveryQuoteAlike) {
    // The file has eight lines but only three quotes, since the empty lines are skipped.
    Write("\r\none\r\n\r\n\r\n\r\ntwo\r\nthree\r\n\r\n");
    QuoteCache quotes;
    quotes.Load(path);
    std::mt19937 generator(2024);
    std::map<std::string, int> seen;
    constexpr int draws = 3000;
    for (int i = 0; i < draws; ++i) {
        ++seen[quotes.Draw(generator)];
    }
    ASSERT_EQ(seen.size(), 3u);
    for (const auto& [quote, count] : seen) {
        SCOPED_TRACE(quote);
        // 3000 draws give each quote about 1000. The fixed seed keeps the 150-draw margin from
        // failing by chance.
        EXPECT_GT(count, draws / 3 - 150);
        EXPECT_LT(count, draws / 3 + 150);
    }
}

TEST_F(QuoteListTest, TheCacheReadsTheChosenListAgainOnlyWhenReloaded) {
    Write("first\r\n");
    QuoteCache quotes;
    quotes.Load(path);
    std::mt19937 generator(3);
    Write("changed\r\n");
    EXPECT_EQ(quotes.Draw(generator), "first");
    // Reload reads the file again, so the changed content is drawn.
    quotes.Reload();
    EXPECT_EQ(quotes.Draw(generator), "changed");

    const std::string other = folder.File("other.txt");
    std::ofstream(other, std::ios::binary) << "other list\r\n";
    quotes.Load(other);
    EXPECT_EQ(quotes.Draw(generator), "other list");
    std::filesystem::remove(other);
    // Reload reads the list loaded last. That file has been removed, so the draw is empty.
    quotes.Reload(); // the list chosen last, not the first one
    EXPECT_EQ(quotes.Draw(generator), "");
}

TEST_F(QuoteListTest, TheCacheDrawsNothingWithoutQuotes) {
    std::mt19937 generator(1);
    QuoteCache quotes;
    EXPECT_EQ(quotes.Draw(generator), ""); // nothing loaded yet
    const auto drawFrom = [&](const std::string& file) {
        quotes.Load(file);
        return quotes.Draw(generator);
    };
    // A file with no line end still holds one quote.
    Write("only one");
    EXPECT_EQ(drawFrom(path), "only one");
    EXPECT_EQ(drawFrom(folder.File("missing.txt")), "");
    EXPECT_EQ(drawFrom(folder.Path().string()), ""); // an empty list name: the folder itself
    Write("");
    EXPECT_EQ(drawFrom(path), "");
    // Lines that are all empty give no quotes, and so the draw is empty.
    Write("\r\n\r\n\r\n");
    EXPECT_EQ(drawFrom(path), "");
}

TEST_F(QuoteListTest, AWindows1252FileIsReadAsSuchAndStoredAsUtf8WhenEdited) {
    // "\xC3\xA9" would be "\xC3\xA9" in UTF-8; in a file that is not UTF-8 it is the two characters of Windows-1252.
    const std::string windows1252 = "Beyonc\xE9\r\n\x80 5\r\n\xC3\xA9\r\n";
    // The same three lines as they should read once converted to UTF-8.
    const std::vector<std::string> quotes = {"Beyonc\xC3\xA9", "\xE2\x82\xAC 5", "\xC3\x83\xC2\xA9"};
    Write(windows1252);
    LoadQuotes(list, path);
    EXPECT_EQ(list.items, quotes);
    EXPECT_EQ(ReadQuotes(path), quotes);
    QuoteCache cache;
    cache.Load(path);
    std::mt19937 generator(7);
    for (int i = 0; i < 20; ++i) {
        const std::string quote = cache.Draw(generator);
        EXPECT_NE(std::find(quotes.begin(), quotes.end(), quote), quotes.end()) << quote;
    }
    EXPECT_EQ(Read(), windows1252); // reading leaves the file's bytes alone

    // An add rewrites the whole file in UTF-8: the old lines in their converted form, then CRLF,
    // the new quote and CRLF.
    ASSERT_TRUE(AddQuote(list, path, "caf\xC3\xA9"));
    EXPECT_EQ(Read(), "Beyonc\xC3\xA9\r\n\xE2\x82\xAC 5\r\n\xC3\x83\xC2\xA9\r\n\r\ncaf\xC3\xA9\r\n");

    Write(windows1252);
    // Editing quote 1 rewrites the file in UTF-8 with a leading CRLF and the new text in place of
    // the second line.
    ASSERT_TRUE(EditQuote(list, path, 1, "\xE3\x81\x82"));
    EXPECT_EQ(Read(), "\r\nBeyonc\xC3\xA9\r\n\xE3\x81\x82\r\n\xC3\x83\xC2\xA9\r\n");

    Write(windows1252);
    list.items = quotes;
    list.selected = 0;
    // Removing quote 0 rewrites the other two lines in UTF-8.
    ASSERT_TRUE(RemoveQuote(list, path));
    EXPECT_EQ(Read(), "\xE2\x82\xAC 5\r\n\xC3\x83\xC2\xA9\r\n");
}

TEST_F(QuoteListTest, AUtf8FileIsReadAndRewrittenAsItIs) {
    // A file that is already UTF-8, including a four-byte sequence, is read as it is and keeps its
    // bytes when a quote is appended.
    Write("Beyonc\xC3\xA9\r\n\xF0\x9F\x98\x80\r\n");
    LoadQuotes(list, path);
    EXPECT_EQ(list.items, (std::vector<std::string>{"Beyonc\xC3\xA9", "\xF0\x9F\x98\x80"}));
    ASSERT_TRUE(AddQuote(list, path, "caf\xC3\xA9"));
    EXPECT_EQ(Read(), "Beyonc\xC3\xA9\r\n\xF0\x9F\x98\x80\r\n\r\ncaf\xC3\xA9\r\n");
}

} // namespace
} // namespace kestrelite
