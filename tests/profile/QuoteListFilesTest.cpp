// Quote lists that are not plain files: named pipes, symbolic links, and names that would leave the quotes folder.

#include "profile/QuoteList.h"

#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "FakeListControl.h"
#include "support/FileFixtures.h"
#include "support/HangGuard.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::FifoHangGuard;
using test::MakeFifo;
using test::ReadBytes;
using test::TemporaryFolder;
using test::WriteBytes;
namespace fs = std::filesystem;

// The pipe has no writer. Every quote function must return without blocking, report failure, and
// leave both the pipe and the list as they were.
TEST(QuoteListFiles, ANamedPipeHasNoQuotesAndIsNeverWrittenAndNothingWaitsOnIt) {
    TemporaryFolder folder;
    const std::string fifo = folder.File("quotes.txt");
    MakeFifo(fifo);
    FakeListControl list;
    list.items = {"a", "b"};
    list.selected = 0;
    {
        // The guard's scope covers every call, and Fired() is read before the guard goes out of
        // scope.
        FifoHangGuard guard(fifo);
        EXPECT_TRUE(ReadQuotes(fifo).empty());
        LoadQuotes(list, fifo);
        EXPECT_FALSE(AddQuote(list, fifo, "new"));
        EXPECT_FALSE(EditQuote(list, fifo, 0, "new"));
        EXPECT_FALSE(RemoveQuote(list, fifo));
        EXPECT_FALSE(guard.Fired()) << "a quote operation waited for a writer";
    }
    EXPECT_EQ(list.items, (std::vector<std::string>{"a", "b"}));
    // The pipe is still a pipe afterwards, so nothing replaced it with a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST(QuoteListFiles, AddingThroughALinkUpdatesTheFileItLeadsToAndKeepsTheLink) {
    TemporaryFolder folder;
    const fs::path quotes = folder.Path() / "quotes";
    fs::create_directories(quotes);
    fs::create_directories(folder.Path() / "shared");
    WriteBytes(folder.Path() / "shared" / "songs.txt", "one\r\n");
    // Both targets are relative, resolved from the quotes folder to the sibling shared folder.
    fs::create_symlink("../shared/songs.txt", quotes / "songs.txt");
    fs::create_symlink("../shared/new.txt", quotes / "new.txt"); // its target is not there yet
    FakeListControl list;

    ASSERT_TRUE(AddQuote(list, (quotes / "songs.txt").string(), "two"));
    ASSERT_TRUE(AddQuote(list, (quotes / "new.txt").string(), "first"));

    EXPECT_TRUE(fs::is_symlink(quotes / "songs.txt"));
    EXPECT_TRUE(fs::is_symlink(quotes / "new.txt"));
    // Each add appends CRLF, the quote and CRLF to the file the link leads to. A target that did
    // not exist yet is created holding just that, while both links stay links.
    EXPECT_EQ(ReadBytes(folder.Path() / "shared" / "songs.txt"), "one\r\n\r\ntwo\r\n");
    EXPECT_EQ(ReadBytes(folder.Path() / "shared" / "new.txt"), "\r\nfirst\r\n");
    EXPECT_EQ(list.items, (std::vector<std::string>{"two", "first"}));
}

TEST(QuoteListFiles, OnlyAPlainFileNameIsAListName) {
    const struct {
        std::string name;
        bool accepted;
    } cases[] = {
        {"songs.txt", true},
        {".songs", true},
        {"..songs", true},
        {"my quotes", true},
        {"", false},
        {".", false},
        {"..", false},
        {"../songs.txt", false},
        {"/etc/hostname", false},
        {"sub/songs.txt", false},
        {"songs.txt/", false},
        {std::string("songs\0.txt", 10), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(IsQuoteListName(c.name), c.accepted);
    }
}

} // namespace
} // namespace kestrelite
