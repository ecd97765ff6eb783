/*
 * Checks the key=value file that holds the Wine prefix and the messenger program. Loading sets
 * only the keys it finds, takes the last value of a repeated key, and leaves the choices unchanged
 * when the file is missing. A path that cannot be read gives a LoadProblem. Saving always writes
 * both keys and refuses a value holding a line break, keeping the old file.
 */
#include "shell/settings/WineFile.h"

#include <string>

#include <gtest/gtest.h>

#include "SettingsPrinters.h"
#include "support/FileFixtures.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::ReadBytes;
using test::TemporaryFolder;

// Each load is applied over these values, so a key the file leaves out shows as its "/old" value.
const WineChoices EarlierChoices{"/old/prefix", "/old/app.exe"};

TEST(WineFileTest, LoadReadsKnownKeysAndSkipsTheRest) {
    // The key must match exactly, in case too, after blanks around it are trimmed. The line splits
    // at its first '=', so the value keeps its own blanks, '=' signs and zero bytes. Lines
    // starting with ';' or '#' are skipped only because their key matches nothing.
    const struct {
        const char* label;
        std::string text;
        WineChoices choices;
    } cases[] = {
        {"both",
         "Prefix=/home/u/.wine-messenger\nMessengerProgram=/home/u/app.exe\n",
         {"/home/u/.wine-messenger", "/home/u/app.exe"}},
        {"CR LF and no last line end", "MessengerProgram=/x/app.exe\r\nPrefix=/p\r", {"/p", "/x/app.exe"}},
        {"empty values choose automatic", "Prefix=\nMessengerProgram=\n", {"", ""}},
        {"one key keeps the other", "Prefix=/p\n", {"/p", "/old/app.exe"}},
        {"blanks around the key, the value as it is", "  Prefix\t= /with blank \n", {" /with blank ", "/old/app.exe"}},
        {"an equals sign inside the value", "Prefix=/a=b\n", {"/a=b", "/old/app.exe"}},
        {"the last of a key twice", "Prefix=/first\nPrefix=/second\n", {"/second", "/old/app.exe"}},
        {"bad lines skipped",
         "garbage\n\n;Prefix=/comment\n#Prefix=/comment\nprefix=/wrong case\nOther=1\n=x\n",
         {"/old/prefix", "/old/app.exe"}},
        {"a zero byte kept in its value", std::string("Prefix=/a\0b\n", 12), {std::string("/a\0b", 4), "/old/app.exe"}},
        {"an empty file", "", {"/old/prefix", "/old/app.exe"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TemporaryFolder folder;
        folder.Write(WineFileName, c.text);
        WineChoices choices = EarlierChoices;
        EXPECT_EQ(LoadWineChoices(folder.Path(), choices), std::nullopt);
        EXPECT_EQ(choices, c.choices);
    }
}

TEST(WineFileTest, AMissingFileIsNoFaultAndAnUnreadableOneSaysWhy) {
    TemporaryFolder folder;
    WineChoices choices = EarlierChoices;
    EXPECT_EQ(LoadWineChoices(folder.Path(), choices), std::nullopt);
    EXPECT_EQ(choices, EarlierChoices);

    // A folder under the file's name exists but cannot be read; it also blocks the save below.
    std::filesystem::create_directory(folder.Path() / WineFileName);
    const std::optional<LoadProblem> problem = LoadWineChoices(folder.Path(), choices);
    EXPECT_TRUE(problem.has_value());
    EXPECT_EQ(choices, EarlierChoices);
    EXPECT_FALSE(SaveWineChoices(folder.Path(), {"/p", ""}));
}

TEST(WineFileTest, SaveWritesBothLinesAndReadsBack) {
    TemporaryFolder folder;
    ASSERT_TRUE(SaveWineChoices(folder.Path(), {"/home/u/.wine", ""}));
    // An empty value is still written, as the key and '=' with nothing after, and it loads back as
    // empty.
    EXPECT_EQ(ReadBytes(folder.Path() / WineFileName), "Prefix=/home/u/.wine\nMessengerProgram=\n");
    ASSERT_TRUE(SaveWineChoices(folder.Path(), {"", "/opt/My App/app.exe"}));
    EXPECT_EQ(ReadBytes(folder.Path() / WineFileName), "Prefix=\nMessengerProgram=/opt/My App/app.exe\n");
    WineChoices choices = EarlierChoices;
    EXPECT_EQ(LoadWineChoices(folder.Path(), choices), std::nullopt);
    EXPECT_EQ(choices, (WineChoices{"", "/opt/My App/app.exe"}));
}

TEST(WineFileTest, SaveRefusesALineBreakAndKeepsTheOldFile) {
    TemporaryFolder folder;
    ASSERT_TRUE(SaveWineChoices(folder.Path(), {"/p", "/a.exe"}));
    // A line break would let a value add a line of its own, as the first case tries with a second
    // MessengerProgram key. A lone CR is refused as well.
    for (const WineChoices& broken : {WineChoices{"/p\nMessengerProgram=/evil.exe", ""}, WineChoices{"", "/a\r.exe"}}) {
        EXPECT_FALSE(SaveWineChoices(folder.Path(), broken));
    }
    // The first save's bytes stay as they were after both refusals.
    EXPECT_EQ(ReadBytes(folder.Path() / WineFileName), "Prefix=/p\nMessengerProgram=/a.exe\n");
}

} // namespace
} // namespace kestrelite
