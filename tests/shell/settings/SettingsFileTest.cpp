#include "shell/settings/SettingsFile.h"

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "SettingsPrinters.h"
#include "support/FileFixtures.h"
#include "support/HangGuard.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::FifoHangGuard;
using test::FileSizeLimit;
using test::MakeFifo;
using test::NamesIn;
using test::ReadBytes;
using test::TemporaryFolder;
using test::WriteBytes;
namespace fs = std::filesystem;

// Every field away from its start value, so a field left unchanged shows.
Settings Previous() {
    Settings s;
    s.ColorLinks = 7;
    s.LinkColor = 7;
    s.CenterProfile = 7;
    s.RebuildHtml = 7;
    s.Advertise = 7;
    s.ReadID3 = 7;
    s.Port = "old port";
    s.RunAtStartup = 7;
    s.QuoteList = "old.txt";
    return s;
}

class SettingsFileTest : public ::testing::Test {
protected:
    // The tests pass only the folder to LoadSettings and SaveSettings, and read this path to see
    // the bytes they wrote.
    fs::path File() const { return folder_.Path() / "settings.pro"; }

    TemporaryFolder folder_;
};

TEST_F(SettingsFileTest, SavedSettingsLoadBackTheSame) {
    Settings saved;
    saved.ColorLinks = 1;
    saved.LinkColor = 16711680;
    saved.CenterProfile = -32768;
    saved.RebuildHtml = 32767;
    saved.Advertise = 1;
    saved.ReadID3 = 0;
    saved.Port = " 1080 ";
    saved.RunAtStartup = 1;
    // A lone CR or LF inside a text survives the round trip; only the CR LF pair is refused, as
    // TextHoldingCrLfIsNotSaved shows.
    saved.QuoteList = "odd\rname\n.txt";
    ASSERT_TRUE(SaveSettings(folder_.Path(), saved));
    Settings loaded;
    LoadSettings(folder_.Path(), loaded);
    EXPECT_EQ(loaded, saved);

    saved.LinkColor = INT32_MIN;
    saved.Port.clear();
    saved.QuoteList.clear();
    ASSERT_TRUE(SaveSettings(folder_.Path(), saved));
    LoadSettings(folder_.Path(), loaded);
    EXPECT_EQ(loaded, saved);
}

TEST_F(SettingsFileTest, SaveWritesNineCrLfLines) {
    Settings s;
    s.ColorLinks = 1;
    s.LinkColor = 16711680;
    s.Advertise = -1;
    s.Port = "1080";
    s.QuoteList = "quotes.txt";
    ASSERT_TRUE(SaveSettings(folder_.Path(), s));
    // The fields left at their start value save as 0, in the order ColorLinks, LinkColor,
    // CenterProfile, RebuildHtml, Advertise, ReadID3, Port, RunAtStartup, QuoteList.
    EXPECT_EQ(ReadBytes(File()), "1\r\n16711680\r\n0\r\n0\r\n-1\r\n0\r\n1080\r\n0\r\nquotes.txt\r\n");
    // Only settings.pro remains, so the save leaves no work file beside it.
    EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"settings.pro"});
}

TEST_F(SettingsFileTest, LoadReadsEachLineIntoItsOwnField) {
    const Settings before = Previous();
    // Copies `before` and applies one change, so a case spells out only the fields its file sets.
    auto with = [&](auto change) {
        Settings s = before;
        change(s);
        return s;
    };
    struct Case {
        const char* name;
        std::string file;
        Settings expected;
    };
    const Case cases[] = {
        {"all nine", "1\r\n255\r\n0\r\n1\r\n0\r\n1\r\n5190\r\n0\r\nq.txt\r\n",
         with([](Settings& s) { s = Settings{1, 255, 0, 1, 0, 1, "5190", 0, "q.txt"}; })},
        {"letters on line 1", "abc\r\n255\r\n0\r\n1\r\n0\r\n1\r\n5190\r\n0\r\nq.txt\r\n",
         with([](Settings& s) { s = Settings{7, 255, 0, 1, 0, 1, "5190", 0, "q.txt"}; })},
        {"LF line ends", "1\n255\n0\n1\n0\n1\n5190\n0\nq.txt\n", before},
        {"short file", "1\r\n255\r\n0", with([](Settings& s) {
             s.ColorLinks = 1;
             s.LinkColor = 255;
             s.CenterProfile = 0;
         })},
        {"no CR LF after line 9", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\np\r\n8\r\nq",
         with([](Settings& s) { s = Settings{1, 2, 3, 4, 5, 6, "p", 8, "q"}; })},
        {"lines after 9 ignored", "1\r\n2\r\n3\r\n4\r\n5\r\n6\r\np\r\n8\r\nq\r\n9\r\nmore\r\n",
         with([](Settings& s) { s = Settings{1, 2, 3, 4, 5, 6, "p", 8, "q"}; })},
        {"blanks around numbers", " 1 \r\n\t-255\t\r\n+3", with([](Settings& s) {
             // Blanks and tabs around a number and a leading plus sign are accepted.
             s.ColorLinks = 1;
             s.LinkColor = -255;
             s.CenterProfile = 3;
         })},
        {"out of range", "32768\r\n2147483648\r\n-32769\r\n-32768\r\n",
         with([](Settings& s) { s.RebuildHtml = -32768; })},
        {"not whole numbers", "1.5\r\n\r\n1 1\r\n0x1\r\n1e1\r\n-", before},
        {"empty text lines", "\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n\r\n", with([](Settings& s) {
             // An empty text line empties its text, while the empty number lines leave their
             // numbers at 7.
             s.Port.clear();
             s.QuoteList.clear();
         })},
        {"texts kept as they are", "\r\n\r\n\r\n\r\n\r\n\r\n 80 \r\n\r\n a\rb\n.txt ", with([](Settings& s) {
             s.Port = " 80 ";
             s.QuoteList = " a\rb\n.txt ";
         })},
        {"empty file", "", before},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(File(), c.file);
        // Every case starts from the same earlier values, so a field its file does not set stays
        // at 7 or "old".
        Settings loaded = before;
        LoadSettings(folder_.Path(), loaded);
        EXPECT_EQ(loaded, c.expected);
    }
}

TEST_F(SettingsFileTest, UnreadableFileLeavesEverySetting) {
    Settings untouched;
    LoadSettings(folder_.Path(), untouched);
    // With no file, nothing is loaded, so a default record stays default.
    EXPECT_EQ(untouched, Settings{});
    EXPECT_TRUE(untouched.Port.empty()); // no listening at start-up

    Settings loaded = Previous();
    LoadSettings(folder_.Path(), loaded);
    EXPECT_EQ(loaded, Previous());

    WriteBytes(File(), "1\r\n" + std::string(1 << 20, '0'));
    LoadSettings(folder_.Path(), loaded);
    EXPECT_EQ(loaded, Previous());

    fs::remove(File());
    // A folder in the file's place is read as nothing, like the missing file.
    fs::create_directory(File());
    LoadSettings(folder_.Path(), loaded);
    EXPECT_EQ(loaded, Previous());
}

TEST_F(SettingsFileTest, TextHoldingCrLfIsNotSaved) {
    WriteBytes(File(), "old");
    Settings s;
    s.Port = "1080\r\n1";
    // A CR LF inside a text would split it into two lines and move every later field down a line,
    // so the save is refused. The "old" bytes stay, showing nothing was written.
    EXPECT_FALSE(SaveSettings(folder_.Path(), s));
    s.Port = "1080";
    s.QuoteList = "a\r\nb";
    EXPECT_FALSE(SaveSettings(folder_.Path(), s));
    EXPECT_EQ(ReadBytes(File()), "old");
}

TEST_F(SettingsFileTest, FailedSaveKeepsTheOldFile) {
    Settings old = Previous();
    ASSERT_TRUE(SaveSettings(folder_.Path(), old));
    const std::string oldBytes = ReadBytes(File());
    Settings large;
    // 8192 bytes of quote list cannot fit under the 1024-byte limit set below, so the write stops
    // partway.
    large.QuoteList = std::string(8192, 'q');
    {
        FileSizeLimit limit(1024); // the disk fills up half-way through the write
        EXPECT_FALSE(SaveSettings(folder_.Path(), large));
    }
    // Taken together, these checks show that a failed write neither cuts settings.pro short nor
    // leaves a partial file beside it.
    EXPECT_EQ(ReadBytes(File()), oldBytes);
    EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"settings.pro"});

    Settings loaded;
    LoadSettings(folder_.Path(), loaded);
    EXPECT_EQ(loaded, old);
}

TEST_F(SettingsFileTest, SaveIntoAReadOnlyFolderFailsAndKeepsTheOldFile) {
    ASSERT_TRUE(SaveSettings(folder_.Path(), Previous()));
    const std::string oldBytes = ReadBytes(File());
    fs::permissions(folder_.Path(), fs::perms::owner_read | fs::perms::owner_exec);
    // A user who can still write into the folder cannot see the refusal. Permissions are restored
    // before skipping, so the folder is left writable.
    if (test::PermissionsAreBypassed(folder_.Path())) {
        fs::permissions(folder_.Path(), fs::perms::owner_all);
        GTEST_SKIP() << "this user writes into read-only folders";
    }
    EXPECT_FALSE(SaveSettings(folder_.Path(), Settings{}));
    fs::permissions(folder_.Path(), fs::perms::owner_all);
    EXPECT_EQ(ReadBytes(File()), oldBytes);
    EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"settings.pro"});
}

TEST_F(SettingsFileTest, SaveOntoAFolderOrIntoAMissingFolderFails) {
    fs::create_directory(File());
    EXPECT_FALSE(SaveSettings(folder_.Path(), Previous()));
    EXPECT_TRUE(fs::is_directory(File()));
    EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"settings.pro"});
    // The save does not create a folder that is absent.
    EXPECT_FALSE(SaveSettings(folder_.Path() / "absent", Previous()));
}

TEST_F(SettingsFileTest, ANamedPipeIsReportedAtOnceAndLeavesEverySetting) {
    MakeFifo(File());
    Settings loaded = Previous();
    std::optional<LoadProblem> problem;
    {
        FifoHangGuard guard(File());
        problem = LoadSettings(folder_.Path(), loaded);
        EXPECT_FALSE(guard.Fired()) << "reading settings.pro waited for a writer";
    }
    // Opening a FIFO for reading waits for a writer, so the load has to report the pipe by its
    // type instead of reading it.
    EXPECT_EQ(problem, LoadProblem{"it is a named pipe (FIFO), not a file"});
    EXPECT_EQ(loaded, Previous());
}

TEST_F(SettingsFileTest, AFileThatIsThereButCannotBeReadIsReportedAndAMissingOneIsNot) {
    const struct {
        const char* name;
        std::function<void()> make;
        std::optional<LoadProblem> problem;
    } cases[] = {
        {"missing", [] {}, std::nullopt},
        {"readable", [&] { WriteBytes(File(), "1\r\n"); }, std::nullopt},
        {"oversized", [&] { WriteBytes(File(), "1\r\n" + std::string(1 << 20, '0')); },
         LoadProblem{"it is larger than 1 MiB"}},
        {"folder", [&] { fs::create_directory(File()); }, LoadProblem{"it is a folder, not a file"}},
        {"dangling link", [&] { fs::create_symlink("moved.pro", File()); },
         LoadProblem{"it is a symbolic link to \"moved.pro\", which does not exist"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears whatever the previous case made (file, folder or link), so each case starts from
        // nothing.
        fs::remove_all(File());
        c.make();
        Settings loaded;
        EXPECT_EQ(LoadSettings(folder_.Path(), loaded), c.problem);
    }
}

TEST_F(SettingsFileTest, SavingOverALinkUpdatesTheFileItLeadsToAndKeepsTheLink) {
    fs::create_directory(folder_.Path() / "dotfiles");
    WriteBytes(folder_.Path() / "dotfiles" / "kestrelite.pro", "old");
    // A relative link into a subfolder, made before any save.
    fs::create_symlink("dotfiles/kestrelite.pro", File());
    ASSERT_TRUE(SaveSettings(folder_.Path(), Previous()));
    // The link is still there, and the settings land in the file it leads to instead of replacing
    // the link with a plain file.
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(ReadBytes(folder_.Path() / "dotfiles" / "kestrelite.pro"),
              "7\r\n7\r\n7\r\n7\r\n7\r\n7\r\nold port\r\n7\r\nold.txt\r\n");
    Settings loaded;
    LoadSettings(folder_.Path(), loaded);
    EXPECT_EQ(loaded, Previous());
}

TEST(QuoteFilePath, IsTheListInsideTheQuotesFolder) {
    Settings s;
    s.QuoteList = "my quotes.txt";
    // The path is the program folder, then "quotes", then the list name unchanged, blanks
    // included.
    EXPECT_EQ(QuoteFilePath(fs::path("program"), s), fs::path("program/quotes/my quotes.txt"));
}

// A hand-edited settings.pro must not reach a file outside the quotes folder: such a name is no list, like an
// empty one, and names the quotes folder itself.
TEST(QuoteFilePath, ANameThatIsNoPlainFileNameIsNoList) {
    // A name without a slash is kept as given, even with leading or inner dots or a backslash. Any
    // slash, a lone "." or "..", an empty name or a zero byte yields the quotes folder itself,
    // with its trailing separator.
    const struct {
        const char* name;
        std::string quoteList;
        fs::path expected;
    } cases[] = {
        {"plain", "songs.txt", "program/quotes/songs.txt"},
        {"hidden", ".songs", "program/quotes/.songs"},
        {"dots inside", "..songs..", "program/quotes/..songs.."},
        {"backslash", "a\\b.txt", "program/quotes/a\\b.txt"},
        {"empty", "", "program/quotes/"},
        {"up", "../settings.pro", "program/quotes/"},
        {"up twice", "../../../../etc/hostname", "program/quotes/"},
        {"absolute", "/etc/hostname", "program/quotes/"},
        {"into a folder", "old/songs.txt", "program/quotes/"},
        {"trailing slash", "songs.txt/", "program/quotes/"},
        {"dot", ".", "program/quotes/"},
        {"dot dot", "..", "program/quotes/"},
        {"nul", std::string("songs\0.txt", 10), "program/quotes/"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Settings s;
        s.QuoteList = c.quoteList;
        EXPECT_EQ(QuoteFilePath(fs::path("program"), s), c.expected);
    }
}

} // namespace
} // namespace kestrelite
