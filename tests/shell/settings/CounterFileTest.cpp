/*
 * The tests cover how counters are saved to counter.pro in a folder, loaded back, added and
 * removed. Each stored line is "number|date" ending in CR LF, followed by one empty line, and
 * entry 0, the blank entry, is never written. Loading a readable file replaces the whole list. A
 * missing, oversized, directory or pipe file leaves the list untouched. Removing only zeroes an
 * entry's date; the entry is dropped by the next save and the reload renumbers what is left. A
 * failed save leaves the old file in place, and saving through a link writes to the file the link
 * points to.
 */
#include "shell/settings/CounterFile.h"

#include <filesystem>
#include <limits>
#include <set>
#include <string>

#include <gtest/gtest.h>

#include "SettingsPrinters.h"
#include "core/AutomationDate.h"
#include "core/GeneralDate.h"
#include "support/Dates.h"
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

using test::Date;

// These three dates give each written form. Spring has a time, written with seconds and AM/PM.
// Christmas is midnight and is written as a date alone. NewYear is one second after midnight, so
// it is written as "12:00:01 AM" rather than as a bare date.
const double Spring = Date(2004, 3, 20, 17, 30);
const double Christmas = Date(2004, 12, 25);
const double NewYear = Date(2005, 1, 1, 0, 0, 1);

class CounterFileTest : public ::testing::Test {
protected:
    fs::path File() const { return folder_.Path() / "counter.pro"; }

    // Loads into an empty list, so the result comes from the file alone.
    Counters Reloaded() const {
        Counters counters;
        LoadCounters(folder_.Path(), counters);
        return counters;
    }

    TemporaryFolder folder_;
};

TEST_F(CounterFileTest, SavedCountersLoadBackTheSame) {
    Counters counters{CounterEntry{}};
    AddCounter(counters, Spring, 0);
    AddCounter(counters, Christmas, 1);
    AddCounter(counters, NewYear, -5);
    // Four entries: the blank entry plus the three added.
    ASSERT_EQ(counters.size(), 4u);
    ASSERT_TRUE(SaveCounters(folder_.Path(), counters));
    EXPECT_EQ(ReadBytes(File()), "0|3/20/2004 5:30:00 PM\r\n"
                                 "1|12/25/2004\r\n"
                                 "-5|1/1/2005 12:00:01 AM\r\n"
                                 "\r\n");
    EXPECT_EQ(Reloaded(), counters);
    // The save leaves only counter.pro behind in the folder, with no extra files.
    EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"counter.pro"});
}

TEST_F(CounterFileTest, TypedCounterIsStoredInTheGeneralForm) {
    const auto typed = ParseGeneralDate(std::string("3/20/04") + " " + "5:30 PM");
    ASSERT_TRUE(typed.has_value());
    Counters counters{CounterEntry{}};
    AddCounter(counters, *typed, 0);
    ASSERT_TRUE(SaveCounters(folder_.Path(), counters));
    // The list already holds two entries, and it still has two after the load, because loading
    // replaces the list instead of appending to it.
    LoadCounters(folder_.Path(), counters);
    ASSERT_EQ(counters.size(), 2u);
    EXPECT_EQ("%c1=" + GeneralDateText(counters[1].Target), "%c1=3/20/2004 5:30:00 PM");
}

// Only Christmas is written. Entry 0 is skipped even though it is not blank. A zero target, a
// tenth of a second, NaN and 1e9 days cannot be stored.
TEST_F(CounterFileTest, SaveLeavesOutEntriesThatCannotBeStored) {
    const Counters counters{
        {1, Spring}, // entry 0 is the blank entry whatever it holds
        {0, 0},
        {1, 0.1 / 86400}, // written, it would read back as the zero date
        {0, std::numeric_limits<double>::quiet_NaN()},
        {0, 1e9},
        {1, Christmas},
    };
    ASSERT_TRUE(SaveCounters(folder_.Path(), counters));
    EXPECT_EQ(ReadBytes(File()), "1|12/25/2004\r\n\r\n");
}

// With no counters the file is just the closing empty line.
TEST_F(CounterFileTest, NoCountersGiveAnEmptyLineAndLoadAsTheBlankEntryAlone) {
    ASSERT_TRUE(SaveCounters(folder_.Path(), Counters{CounterEntry{}}));
    EXPECT_EQ(ReadBytes(File()), "\r\n");
    EXPECT_EQ(Reloaded(), Counters{CounterEntry{}});
}

TEST_F(CounterFileTest, LoadReadsEveryWellFormedLine) {
    const CounterEntry blank{};
    struct Case {
        const char* name;
        std::string file;
        Counters expected;
    };
    const Case cases[] = {
        {"empty file", "", {blank}},
        {"blank lines between counters",
         "\r\n0|12/25/2004\r\n\r\n\r\n1|3/20/2004 5:30:00 PM\r\n\r\n0|1/1/2005 12:00:01 AM",
         {blank, {0, Christmas}, {1, Spring}, {0, NewYear}}},
        {"LF line ends make one bad line", "0|12/25/2004\n1|3/20/2004 5:30:00 PM\n", {blank}},
        {"empty date skipped, later lines read",
         "0|12/25/2004\r\n1|\r\n1|3/20/2004 5:30:00 PM\r\n",
         {blank, {0, Christmas}, {1, Spring}}},
        {"bad lines skipped",
         "1\r\nabc|12/25/2004\r\n|12/25/2004\r\n70000|12/25/2004\r\n0|2/30/2004\r\n0|12/25/2004 17:30\r\n"
         "   \r\n1|12/25/2004\r\n",
         {blank, {1, Christmas}}},
        {"zero date is a removed entry", "0|12/30/1899\r\n1|12/25/2004\r\n", {blank, {1, Christmas}}},
        {"typed form and blanks", " 1 |3/20/04 5:30 pm\r\n", {blank, {1, Spring}}},
        // Stored two-digit years keep one meaning whenever the file is read: 30 to 99 in the 1900s.
        {"two-digit years",
         "0|1/1/70\r\n0|12/31/29\r\n0|1/1/30\r\n",
         {blank, {0, Date(1970, 1, 1)}, {0, Date(2029, 12, 31)}, {0, Date(1930, 1, 1)}}},
        {"text after a second bar ignored", "2|12/25/2004|note\r\n", {blank, {2, Christmas}}},
        {"no CR LF at the end", "0|12/25/2004", {blank, {0, Christmas}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteBytes(File(), c.file);
        // The list starts non-empty, so each case also shows that the load throws the old entries
        // away.
        Counters counters{blank, {1, Spring}};
        LoadCounters(folder_.Path(), counters);
        EXPECT_EQ(counters, c.expected);
    }
}

// A missing file, a file of 1 MiB plus one byte, and a directory in the file's place all leave the
// list as it was. This differs from an empty file, which leaves the blank entry alone.
TEST_F(CounterFileTest, UnreadableFileLeavesTheList) {
    const Counters before{CounterEntry{}, {1, Spring}};
    Counters counters = before;
    LoadCounters(folder_.Path(), counters);
    EXPECT_EQ(counters, before);

    Counters fresh{CounterEntry{}};
    LoadCounters(folder_.Path(), fresh);
    EXPECT_EQ(fresh, Counters{CounterEntry{}});

    WriteBytes(File(), std::string((1 << 20) + 1, '\n'));
    LoadCounters(folder_.Path(), counters);
    EXPECT_EQ(counters, before);

    fs::remove(File());
    fs::create_directory(File());
    LoadCounters(folder_.Path(), counters);
    EXPECT_EQ(counters, before);
}

// Entry 2 keeps its place with a zero target. Save drops zero dates, so after the reload NewYear
// moves from index 3 to index 2.
TEST_F(CounterFileTest, RemovingCounterTwoOfThreeRenumbersTheThird) {
    Counters counters{CounterEntry{}};
    AddCounter(counters, Spring, 0);
    AddCounter(counters, Christmas, 1);
    AddCounter(counters, NewYear, 0);
    RemoveCounter(counters, 2);
    EXPECT_EQ(counters.size(), 4u); // still listed until saved and reloaded
    EXPECT_EQ(counters[2].Target, 0);
    ASSERT_TRUE(SaveCounters(folder_.Path(), counters));
    LoadCounters(folder_.Path(), counters);
    EXPECT_EQ(counters, (Counters{CounterEntry{}, {0, Spring}, {0, NewYear}}));
    EXPECT_EQ(ReadBytes(File()), "0|3/20/2004 5:30:00 PM\r\n0|1/1/2005 12:00:01 AM\r\n\r\n");
}

TEST_F(CounterFileTest, RemovingAnIndexOutsideTheListChangesNothing) {
    const Counters before{CounterEntry{}, {1, Spring}, {0, Christmas}};
    // Negative indices and indices past the end change nothing, and neither does index 0, the
    // blank entry.
    for (const std::int16_t index : {std::int16_t{-1}, std::int16_t{3}, std::int16_t{32767}, std::int16_t{-32768}}) {
        SCOPED_TRACE(index);
        Counters counters = before;
        RemoveCounter(counters, index);
        EXPECT_EQ(counters, before);
    }
    Counters counters = before;
    RemoveCounter(counters, 0);
    EXPECT_EQ(counters, before);
}

TEST(AddCounter, RefusesTargetsThatCannotBeStored) {
    // -0.0 is refused like 0. Both infinity and ±1e9 days lie outside what can be written.
    const double cases[] = {
        0,
        -0.0,
        0.1 / 86400, // rounds to the zero date when written
        std::numeric_limits<double>::quiet_NaN(),
        std::numeric_limits<double>::infinity(),
        1e9,
        -1e9,
    };
    const Counters before{CounterEntry{}, {1, Spring}};
    for (const double target : cases) {
        SCOPED_TRACE(target);
        Counters counters = before;
        AddCounter(counters, target, 1);
        EXPECT_EQ(counters, before);
    }
}

TEST(AddCounter, AppendsAfterTheBlankEntryEvenToAnEmptyList) {
    Counters counters;
    AddCounter(counters, Spring, 1);
    EXPECT_EQ(counters, (Counters{CounterEntry{}, {1, Spring}}));
    // A negative automation date, before 12/30/1899, is still accepted.
    AddCounter(counters, Date(1800, 1, 1, 6), 0); // before the epoch, still a real date
    EXPECT_EQ(counters.back(), (CounterEntry{0, Date(1800, 1, 1, 6)}));
}

TEST_F(CounterFileTest, CounterNumbersStopAtTheSixteenBitLimit) {
    std::string file;
    for (std::size_t i = 0; i < MaxCounterEntries + 10; ++i) {
        file += "0|12/25/2004\r\n";
    }
    WriteBytes(File(), file);
    Counters counters;
    LoadCounters(folder_.Path(), counters);
    ASSERT_EQ(counters.size(), MaxCounterEntries);
    AddCounter(counters, Spring, 0);
    EXPECT_EQ(counters.size(), MaxCounterEntries);
    RemoveCounter(counters, 32767);
    EXPECT_EQ(counters.back().Target, 0);
}

TEST_F(CounterFileTest, FailedSaveKeepsTheOldFile) {
    Counters counters{CounterEntry{}, {1, Spring}};
    ASSERT_TRUE(SaveCounters(folder_.Path(), counters));
    const std::string oldBytes = ReadBytes(File());
    // Two hundred more lines push the file past the 1024-byte limit below, so the write must fail
    // partway.
    for (int i = 0; i < 200; ++i) {
        AddCounter(counters, Christmas, 0);
    }
    {
        FileSizeLimit limit(1024); // the disk fills up half-way through the write
        EXPECT_FALSE(SaveCounters(folder_.Path(), counters));
    }
    EXPECT_EQ(ReadBytes(File()), oldBytes);
    // The failed save leaves no partly written file beside counter.pro.
    EXPECT_EQ(NamesIn(folder_.Path()), std::set<std::string>{"counter.pro"});

    fs::remove(File());
    fs::create_directory(File());
    // With a directory at the path, the save fails and leaves the directory as it was.
    EXPECT_FALSE(SaveCounters(folder_.Path(), counters));
    EXPECT_TRUE(fs::is_directory(File()));
}

TEST_F(CounterFileTest, ANamedPipeReadsAsNoFileAtOnce) {
    MakeFifo(File());
    Counters counters{CounterEntry{}, CounterEntry{0, Spring}};
    {
        // The guard fires if opening the pipe blocks waiting for a writer. Loading a pipe must
        // behave like a missing file and leave the list unchanged.
        FifoHangGuard guard(File());
        LoadCounters(folder_.Path(), counters);
        EXPECT_FALSE(guard.Fired()) << "reading counter.pro waited for a writer";
    }
    EXPECT_EQ(counters, (Counters{CounterEntry{}, CounterEntry{0, Spring}}));
}

TEST_F(CounterFileTest, SavingOverALinkUpdatesTheFileItLeadsToAndKeepsTheLink) {
    fs::create_directory(folder_.Path() / "dotfiles");
    WriteBytes(folder_.Path() / "dotfiles" / "counter.pro", "");
    fs::create_symlink(folder_.Path() / "dotfiles" / "counter.pro", File());
    Counters counters{CounterEntry{}};
    AddCounter(counters, Christmas, 1);
    ASSERT_TRUE(SaveCounters(folder_.Path(), counters));
    // The save writes through the link into dotfiles/counter.pro, and counter.pro itself stays a
    // link.
    EXPECT_TRUE(fs::is_symlink(File()));
    EXPECT_EQ(ReadBytes(folder_.Path() / "dotfiles" / "counter.pro"), "1|12/25/2004\r\n\r\n");
    EXPECT_EQ(Reloaded(), counters);
}

} // namespace
} // namespace kestrelite
