/*
 * Checks WriteWholeFile and ReadWholeFile on ordinary files. Bytes come back unchanged, a write
 * replaces the whole file and keeps its permissions, and reads stop at a byte limit. A failed
 * write leaves the old state in place. After the cases that write, the folder listing is compared
 * so that no extra file is left beside the target.
 */
#include "platform/files/WholeFile.h"

#include <filesystem>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "support/FileFixtures.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::FileSizeLimit;
using test::NamesIn;
using test::ReadBytes;
using test::TemporaryFolder;
using test::WriteBytes;
namespace fs = std::filesystem;

// The bytes when the file was read, else nothing.
std::optional<std::string> Read(const fs::path& file, std::size_t maxBytes) {
    // Any status but Read counts as no content, whatever the reason.
    FileRead read = ReadWholeFile(file, maxBytes);
    if (read.status != FileRead::Status::Read) {
        return std::nullopt;
    }
    return std::move(read.content);
}

TEST(WholeFile, WriteThenReadGivesTheSameBytes) {
    TemporaryFolder folder;
    const fs::path file = folder.Path() / "data.pro";
    // The length argument keeps the embedded zero byte, where the pointer-only constructor would
    // stop. The carriage returns check that no line ending is translated.
    const std::string bytes("1\r\n\0\xff\n\r\nlast", 12);
    ASSERT_TRUE(WriteWholeFile(file, bytes));
    EXPECT_EQ(Read(file, 1024), std::optional<std::string>(bytes));
    // Only the written file may remain in the folder.
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"data.pro"});
}

TEST(WholeFile, WriteReplacesALongerFileWholly) {
    TemporaryFolder folder;
    const fs::path file = folder.Path() / "data.pro";
    WriteBytes(file, std::string(5000, 'x'));
    ASSERT_TRUE(WriteWholeFile(file, "short"));
    EXPECT_EQ(ReadBytes(file), "short");
    // An empty write must leave an empty file, not the previous five bytes.
    ASSERT_TRUE(WriteWholeFile(file, ""));
    EXPECT_EQ(ReadBytes(file), "");
}

TEST(WholeFile, WriteKeepsTheOldFilePermissions) {
    TemporaryFolder folder;
    const fs::path file = folder.Path() / "data.pro";
    WriteBytes(file, "old");
    // The write must end with this exact mode still on the file.
    fs::permissions(file, fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    ASSERT_TRUE(WriteWholeFile(file, "new"));
    EXPECT_EQ(fs::status(file).permissions(), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

TEST(WholeFile, ReadRefusesMissingFoldersAndOversizedFiles) {
    TemporaryFolder folder;
    const fs::path file = folder.Path() / "data.pro";
    EXPECT_EQ(Read(file, 1024), std::nullopt);
    EXPECT_EQ(Read(folder.Path(), 1024), std::nullopt);
    WriteBytes(file, std::string(100, 'a'));
    // The limit is inclusive: 100 bytes are read with a limit of 100 and refused at 99. The same
    // holds at 20000.
    EXPECT_EQ(Read(file, 100), std::optional<std::string>(std::string(100, 'a')));
    EXPECT_EQ(Read(file, 99), std::nullopt);
    WriteBytes(file, std::string(20000, 'b')); // larger than one read
    EXPECT_EQ(Read(file, 20000), std::optional<std::string>(std::string(20000, 'b')));
    EXPECT_EQ(Read(file, 19999), std::nullopt);
}

TEST(WholeFile, FailedRenameOntoAFolderLeavesItAndNoTemporaryFile) {
    TemporaryFolder folder;
    const fs::path target = folder.Path() / "data.pro";
    // A folder holding a file stands where the write goes. It must survive the refused write with
    // its contents.
    fs::create_directory(target);
    WriteBytes(target / "inside", "kept");
    EXPECT_FALSE(WriteWholeFile(target, "new"));
    EXPECT_TRUE(fs::is_directory(target));
    EXPECT_EQ(ReadBytes(target / "inside"), "kept");
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"data.pro"});
}

TEST(WholeFile, MissingFolderFails) {
    TemporaryFolder folder;
    // Nothing may be created in the folder when the named parent is absent.
    EXPECT_FALSE(WriteWholeFile(folder.Path() / "absent" / "data.pro", "new"));
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{});
}

TEST(WholeFile, WriteCutShortLeavesTheOldFileIntact) {
    TemporaryFolder folder;
    const fs::path file = folder.Path() / "data.pro";
    WriteBytes(file, "old contents");
    // Starts true so that only the write can make it false.
    bool written = true;
    {
        // With FileSizeLimit(1024) in scope, the 4096-byte write must fail. Afterwards the old
        // contents remain and the folder holds only the target.
        FileSizeLimit limit(1024);
        written = WriteWholeFile(file, std::string(4096, 'n'));
    }
    EXPECT_FALSE(written);
    EXPECT_EQ(ReadBytes(file), "old contents");
    EXPECT_EQ(NamesIn(folder.Path()), std::set<std::string>{"data.pro"});
}

} // namespace
} // namespace kestrelite
