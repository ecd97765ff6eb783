/*
 * Checks how WriteWholeFile treats a symbolic link at the path it is given. The bytes go to the
 * file the link leads to, whether the link is absolute, relative, chained or points into a deeper
 * folder, and the link keeps its text. A dangling link gets its target created only when the
 * target's folder exists. A loop of links, a named pipe and a link to a device are refused. The
 * cases then list the folders involved to show that nothing was left behind or replaced.
 */
#include "platform/files/WholeFile.h"

#include <filesystem>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/FileFixtures.h"
#include "support/HangGuard.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::MakeFifo;
using test::NamesIn;
using test::ReadBytes;
using test::TemporaryFolder;
using test::WriteBytes;
namespace fs = std::filesystem;

// A save over a symbolic link updates the file the link leads to, and the link stays as the user made it.
TEST(WriteThroughLinks, SavingOverALinkUpdatesItsTargetAndKeepsTheLink) {
    TemporaryFolder folder;
    // Links live in one folder and their targets in a sibling, so relative link text must be read
    // from the link's own folder.
    const fs::path program = folder.Path() / "program";
    const fs::path elsewhere = folder.Path() / "elsewhere";
    fs::create_directories(program);
    fs::create_directories(elsewhere / "deeper");
    WriteBytes(elsewhere / "real.pro", "old");
    WriteBytes(elsewhere / "deeper" / "real.pro", "old");
    // Each row: the link in the program folder, what it holds, and the file that must receive the bytes.
    const fs::path absoluteTarget = elsewhere / "real.pro";
    fs::create_symlink(absoluteTarget, program / "absolute.pro");
    fs::create_symlink("../elsewhere/real.pro", program / "relative.pro");
    // chain.pro leads to another link, which must be followed in turn.
    fs::create_symlink("relative.pro", program / "chain.pro");
    fs::create_symlink("../elsewhere/deeper/real.pro", program / "deeper.pro");
    // holds is the text the link must still contain after the save, and target is where the bytes
    // must land.
    const struct {
        const char* link;
        fs::path holds;
        fs::path target;
    } rows[] = {
        {"absolute.pro", absoluteTarget, elsewhere / "real.pro"},
        {"relative.pro", "../elsewhere/real.pro", elsewhere / "real.pro"},
        {"chain.pro", "relative.pro", elsewhere / "real.pro"},
        {"deeper.pro", "../elsewhere/deeper/real.pro", elsewhere / "deeper" / "real.pro"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.link);
        const std::string bytes = std::string("saved through ") + row.link;
        // Three rows share one target, so each row writes its own bytes and reads them back at
        // once.
        ASSERT_TRUE(WriteWholeFile(program / row.link, bytes));
        // The link must still be a link afterwards, not a regular file put in its place.
        EXPECT_TRUE(fs::is_symlink(program / row.link));
        EXPECT_EQ(fs::read_symlink(program / row.link), row.holds);
        EXPECT_EQ(ReadBytes(row.target), bytes);
    }
    // No temporary file stays behind, in the links' folder or the targets'.
    EXPECT_EQ(NamesIn(program), (std::set<std::string>{"absolute.pro", "relative.pro", "chain.pro", "deeper.pro"}));
    // Checked in the targets' folders as well, where anything written beside the real file would
    // stay.
    EXPECT_EQ(NamesIn(elsewhere), (std::set<std::string>{"real.pro", "deeper"}));
    EXPECT_EQ(NamesIn(elsewhere / "deeper"), (std::set<std::string>{"real.pro"}));
}

TEST(WriteThroughLinks, TheTargetKeepsItsPermissions) {
    TemporaryFolder folder;
    const fs::path target = folder.Path() / "real.pro";
    WriteBytes(target, "old");
    // The target's mode must be the same after a save made through the link.
    fs::permissions(target, fs::perms::owner_read | fs::perms::owner_write);
    fs::create_symlink("real.pro", folder.Path() / "settings.pro");
    ASSERT_TRUE(WriteWholeFile(folder.Path() / "settings.pro", "new"));
    EXPECT_EQ(fs::status(target).permissions(), fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadBytes(target), "new");
}

TEST(WriteThroughLinks, ADanglingLinkGetsItsTargetCreatedWhenTheTargetsFolderExists) {
    TemporaryFolder folder;
    // The link is made before its target's folder exists. The folder comes later, so the link
    // still dangles when the write starts.
    fs::create_symlink("notes/settings.pro", folder.Path() / "settings.pro");
    fs::create_directory(folder.Path() / "notes");
    ASSERT_TRUE(WriteWholeFile(folder.Path() / "settings.pro", "new"));
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "settings.pro"));
    // The link text is resolved from the link's folder, so the new file appears inside notes.
    EXPECT_EQ(ReadBytes(folder.Path() / "notes" / "settings.pro"), "new");
}

TEST(WriteThroughLinks, ADanglingLinkIntoAMissingFolderFailsAndStaysAsItWas) {
    TemporaryFolder folder;
    fs::create_symlink("absent/settings.pro", folder.Path() / "settings.pro");
    // The folder named in the link does not exist, so the write fails. The link must keep its
    // text, and nothing new may appear.
    EXPECT_FALSE(WriteWholeFile(folder.Path() / "settings.pro", "new"));
    EXPECT_TRUE(fs::is_symlink(folder.Path() / "settings.pro"));
    EXPECT_EQ(fs::read_symlink(folder.Path() / "settings.pro"), "absent/settings.pro");
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"settings.pro"});
}

TEST(WriteThroughLinks, ALoopOfLinksFailsAndIsLeftAlone) {
    TemporaryFolder folder;
    fs::create_symlink("b.pro", folder.Path() / "a.pro");
    fs::create_symlink("a.pro", folder.Path() / "b.pro");
    // a.pro and b.pro lead to each other, so following them never ends at a file. The write must
    // fail and leave both links as made.
    EXPECT_FALSE(WriteWholeFile(folder.Path() / "a.pro", "new"));
    EXPECT_EQ(fs::read_symlink(folder.Path() / "a.pro"), "b.pro");
    EXPECT_EQ(fs::read_symlink(folder.Path() / "b.pro"), "a.pro");
    EXPECT_EQ(NamesIn(folder.Path()), (std::set<std::string>{"a.pro", "b.pro"}));
}

TEST(WriteThroughLinks, ANamedPipeOrALinkToADeviceIsNeverReplaced) {
    TemporaryFolder folder;
    // A named pipe and a link to /dev/null stand where the writes go. Neither may be written
    // through or replaced by a regular file.
    MakeFifo(folder.Path() / "counter.pro");
    fs::create_symlink("/dev/null", folder.Path() / "settings.pro");
    for (const char* name : {"counter.pro", "settings.pro"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(WriteWholeFile(folder.Path() / name, "new"));
    }
    // The pipe is still a pipe, and the link still holds its text.
    EXPECT_TRUE(fs::is_fifo(folder.Path() / "counter.pro"));
    EXPECT_EQ(fs::read_symlink(folder.Path() / "settings.pro"), "/dev/null");
    EXPECT_EQ(NamesIn(folder.Path()), (std::set<std::string>{"counter.pro", "settings.pro"}));
}

} // namespace
} // namespace kestrelite
