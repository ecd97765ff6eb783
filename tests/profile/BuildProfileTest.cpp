/*
 * Tests BuildProfile, which turns a profile template into profile text from ProfileInputs:
 * settings, a snapshot of live values, an IM count, counters, and callbacks for uptime and the
 * current time. Lower-case % tokens are replaced in a fixed order, and outer upper-case HTML and
 * BODY tags are removed. Non-ASCII characters in values become numeric character references. The
 * result is cut to 1024 characters without splitting a character or a reference, NULs are removed,
 * and decorations are applied according to settings. The fixture fixes "now" at 2024-03-10 12:00
 * and counts uptime reads, so each result can be computed by hand.
 */
#include "profile/BuildProfile.h"

#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/AutomationDate.h"
#include "profile/Addresses.h"
#include "profile/Decorations.h"

namespace kestrelite {
namespace {

class BuildProfileTest : public ::testing::Test {
protected:
    // Indexes the snapshot by the enum's underlying value, so tests can set any single live value.
    void Set(LiveValue which, std::string text) { values[static_cast<std::size_t>(which)] = std::move(text); }

    // Builds the inputs on each call, so changes made to the fixture's fields between calls take
    // effect.
    std::string Build(const std::string& text) {
        const ProfileInputs inputs{
            .settings = settings,
            .values = values,
            .imCount = imCount,
            .counters = counters,
            .uptime =
                [this] {
                    // Counted so that tests can show uptime is computed only when the template
                    // asks for it.
                    ++uptimeReads;
                    return std::string("2 days 3 hours");
                },
            .now =
                [] {
                    return *ToAutomationDate({2024, 3, 10, 12, 0, 0});
                },
        };
        return BuildProfile(text, inputs);
    }

    Settings settings;
    LiveValues::Snapshot values;
    std::int16_t imCount = 0;
    // Entry 0 is the default entry. Entry 1 is a days-only counter two calendar days after the
    // fixed "now", which gives "2 days" for %c1.
    Counters counters{CounterEntry{}, CounterEntry{1, *ToAutomationDate({2024, 3, 12, 0, 0, 0})}};
    int uptimeReads = 0;
};

// Every token that stands for one live value, with that value.
struct TokenValue {
    std::string token;
    LiveValue value;
};
// %wt maps to SongTitle here. When ReadID3 is 1, its text comes from Id3Title instead, as a later
// test shows.
const std::vector<TokenValue> TokenValues = {
    {"%rq", LiveValue::CurrentQuote},     {"%ws", LiveValue::PlayerStatus}, {"%wt", LiveValue::SongTitle},
    {"%wl", LiveValue::SongLength},       {"%wg", LiveValue::Id3Genre},     {"%war", LiveValue::Id3Artist},
    {"%wal", LiveValue::Id3Album},        {"%wc", LiveValue::Id3Comment},   {"%sfm", LiveValue::FreeMemory},
    {"%stm", LiveValue::TotalMemory},     {"%sum", LiveValue::UsedMemory},  {"%sos", LiveValue::OsName},
    {"%ssp", LiveValue::ServicePack},     {"%scs", LiveValue::CpuSpeed},    {"%sms", LiveValue::CpuMaxSpeed},
    {"%scm", LiveValue::CpuModel},        {"%svm", LiveValue::VideoMemory}, {"%svn", LiveValue::VideoName},
    {"%av", LiveValue::MessengerVersion},
};

TEST_F(BuildProfileTest, EveryTokenGetsItsValue) {
    for (const TokenValue& c : TokenValues) {
        SCOPED_TRACE(c.token);
        // Cleared each round, so a wrong mapping gives an empty result instead of the text of
        // another token.
        values = {};
        Set(c.value, "<value>");
        // The token appears twice to show that every occurrence is replaced, not only the first.
        EXPECT_EQ(Build("[" + c.token + "][" + c.token + "]"), "[<value>][<value>]");
    }
}

TEST_F(BuildProfileTest, CountUptimeAndCountersAreFilledIn) {
    imCount = 3;
    EXPECT_EQ(Build("%amc IMs, up %up, %c1 left"), "3 IMs, up 2 days 3 hours, 2 days left");
    imCount = 0;
    EXPECT_EQ(Build("%amc"), "0");
    imCount = -2;
    EXPECT_EQ(Build("%amc"), "-2");
    // Three builds but one read: only the first template contains %up.
    EXPECT_EQ(uptimeReads, 1); // computed only for a text that shows it
}

TEST_F(BuildProfileTest, OuterUpperCaseTagsAreRemoved) {
    // Only <HTML>, </HTML> and </BODY> are removed. The opening BODY tag stays so that later steps
    // can edit it, and lower-case tags are left alone.
    EXPECT_EQ(Build("<HTML><BODY BGCOLOR=\"#FFFFFF\">Hi</BODY></HTML>"), "<BODY BGCOLOR=\"#FFFFFF\">Hi");
    EXPECT_EQ(Build("<html><body>Hi</body></html>"), "<html><body>Hi</body></html>");
    // One pass per tag, in the order </BODY>, </HTML>, <HTML>: what the last pass leaves stays.
    EXPECT_EQ(Build("</HT<HTML>ML>x"), "</HTML>x");
    // Trace: the </BODY> pass leaves "<HTML>x", the </HTML> pass finds nothing, and the <HTML>
    // pass leaves "x".
    EXPECT_EQ(Build("<HTM</BODY>L>x"), "x");
}

TEST_F(BuildProfileTest, ValuesHoldingTokensFollowTheReplacementOrder) {
    Set(LiveValue::CurrentQuote, "quote says %ws");
    Set(LiveValue::PlayerStatus, "Playing");
    Set(LiveValue::SongTitle, "title with %sos");
    // %ws comes before %sos in the order, so it stays literal in the OS name. %amc comes after
    // %sos, so it becomes 4.
    Set(LiveValue::OsName, "os with %ws and %amc");
    imCount = 4;
    // The quote's token is replaced; the title's later token too; the OS name's earlier token is not.
    EXPECT_EQ(Build("%rq|%wt"), "quote says Playing|title with os with %ws and 4");
}

TEST_F(BuildProfileTest, TokensInCapitalsStay) {
    Set(LiveValue::PlayerStatus, "Playing");
    // Matching is case-sensitive. A count of zero shows that %UP does not trigger the uptime
    // callback.
    EXPECT_EQ(Build("%WS %Ws %ws %C1 %UP"), "%WS %Ws Playing %C1 %UP");
    EXPECT_EQ(uptimeReads, 0);
}

TEST_F(BuildProfileTest, TitleComesFromTheTagWhenTagsAreRead) {
    Set(LiveValue::SongTitle, "caption title");
    Set(LiveValue::Id3Title, "");
    settings.ReadID3 = 1;
    // With ReadID3 on, the tag title is used even when it is empty, and the caption title is
    // ignored.
    EXPECT_EQ(Build("[%wt]"), "[]");
    Set(LiveValue::Id3Title, "tag title");
    EXPECT_EQ(Build("[%wt]"), "[tag title]");
    settings.ReadID3 = 0;
    EXPECT_EQ(Build("[%wt]"), "[caption title]");
}

TEST_F(BuildProfileTest, ResultIsCutTo1024Characters) {
    const std::string long_template(2000, 'a');
    EXPECT_EQ(Build(long_template), long_template.substr(0, 1024));

    Set(LiveValue::OsName, std::string(100, 'o'));
    const std::string grows = std::string(996, 'b') + "%sos";
    const std::string built = Build(grows);
    EXPECT_EQ(built.size(), 1024u);
    // Trace: 996 'b' plus the 100-character OS name makes 1096, and the cut keeps the first 1024,
    // which leaves 28 'o'.
    EXPECT_EQ(built, std::string(996, 'b') + std::string(28, 'o'));
    EXPECT_EQ(Build(std::string(1023, 'c')).size(), 1023u);
}

TEST_F(BuildProfileTest, ValuesOutsideAsciiGoOutAsCharacterReferences) {
    for (const TokenValue& c : TokenValues) {
        SCOPED_TRACE(c.token);
        values = {};
        // Three UTF-8 characters and one lone byte. The lone 0xE9 becomes &#233;, the same as the
        // two-byte é.
        Set(c.value, "Beyonc\xC3\xA9 \xE3\x81\x82 \xF0\x9F\x98\x80 caf\xE9");
        EXPECT_EQ(Build("[" + c.token + "]"), "[Beyonc&#233; &#12354; &#128512; caf&#233;]");
    }
    // The user's own bytes pass as the client sent them.
    Set(LiveValue::OsName, "Linux \xC3\xA9");
    // Only inserted values are converted. The template's bytes, valid UTF-8 or not, pass through
    // unchanged.
    EXPECT_EQ(Build("\xC3\xA9 \xE9 %sos"), "\xC3\xA9 \xE9 Linux &#233;");
}

TEST_F(BuildProfileTest, TheCutSplitsNeitherACharacterNorAReference) {
    const struct {
        const char* label;
        std::string text;
        std::string expected;
    } cases[] = {
        {"reference across the limit", std::string(1020, 'a') + "%wt", std::string(1020, 'a')},
        {"reference ending at the limit", std::string(1018, 'a') + "%wt", std::string(1018, 'a') + "&#233;"},
        {"cut between ampersand and hash", std::string(1023, 'a') + "%wt", std::string(1023, 'a')},
        {"template character across the limit", std::string(1023, 'a') + "\xC3\xA9", std::string(1023, 'a')},
        {"template character ending at the limit",
         std::string(1022, 'a') + "\xC3\xA9"
                                  "b",
         std::string(1022, 'a') + "\xC3\xA9"},
        {"stray template byte is one character", std::string(1023, 'a') + "\xE9\xE9", std::string(1023, 'a') + "\xE9"},
    };
    // Each %wt becomes the six-character "&#233;", so these cases test how the cut treats a whole
    // reference.
    Set(LiveValue::SongTitle, "\xC3\xA9");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // Trace: 1020 + 6 = 1026 drops the reference; 1018 + 6 = 1024 keeps it; a two-byte
        // template character from position 1023 would end at 1025, so it is dropped; each stray
        // byte counts as one character, so one fits.
        EXPECT_EQ(Build(c.text), c.expected);
    }
}

TEST_F(BuildProfileTest, NulCharactersAreRemovedAfterTheCut) {
    Set(LiveValue::SongTitle, std::string("a\0b", 3));
    // NULs inside a value are removed, and the characters around them close up.
    EXPECT_EQ(Build("%wt"), "ab");
    const std::string withNuls = std::string(1000, 'x') + std::string(40, '\0');
    // 1040 characters are cut to 1024, and the NULs are then removed, leaving a result shorter
    // than the limit.
    EXPECT_EQ(Build(withNuls), std::string(1000, 'x'));
}

TEST_F(BuildProfileTest, DecorationsComeAfterTheQuoteAndBeforeTheValues) {
    settings.ColorLinks = 1;
    settings.LinkColor = 0x0000FF;
    settings.Advertise = 1;
    settings.CenterProfile = 1;
    settings.RebuildHtml = 1;
    Set(LiveValue::CurrentQuote, "<FONT A>%ws</FONT>\r\n");
    Set(LiveValue::PlayerStatus, "<FONT A>Playing\r\n");
    // Expected: the outer tags go, CleanHtml removes the \r\n pairs from the template, the quote's
    // text and its </FONT>, link colour 0x0000FF becomes red inside BODY, "<center>" leads, and
    // the advert ends the text.
    const std::string expected = "<center><BODY link=\"#FF0000\" BGCOLOR=\"#FFFFFF\">Hi<FONT A><FONT A>Playing\r\n"
                                 "<a href=\"" +
                                 std::string(AdvertAddress) + "\">I'm Using Kestrelite</a>";
    // The quote went through CleanHtml (its closing tag and line break are gone); the status did not.
    EXPECT_EQ(Build("<HTML><BODY BGCOLOR=\"#FFFFFF\">\r\nHi%rq</BODY></HTML>"), expected);
}

TEST_F(BuildProfileTest, EachDecorationOnlyWhenItsSettingIsOne) {
    const std::string text = "<body a>x\r\n";
    // Each decoration is on only when its setting is exactly 1, so 2 counts as off.
    settings.ColorLinks = 2; // anything but 1 is off
    settings.Advertise = 0;
    EXPECT_EQ(Build(text), text);
    settings.CenterProfile = 1;
    EXPECT_EQ(Build(text), CenterText(text));
    settings.CenterProfile = 0;
    settings.RebuildHtml = 1;
    // RebuildHtml on its own only runs CleanHtml, which removes the trailing \r\n pair.
    EXPECT_EQ(Build(text), "<body a>x");
    settings.RebuildHtml = 0;
    settings.Advertise = 1;
    EXPECT_EQ(Build(text), AppendAdvert(text));
    settings.Advertise = 0;
    settings.ColorLinks = 1;
    EXPECT_EQ(Build(text), ApplyLinkColor(text, 0));
}

TEST_F(BuildProfileTest, RandomTemplatesGiveBoundedProfilesWithoutNul) {
    // With every decoration on, the templates mix tokens, tag pieces, lone % signs and NULs. The
    // checks show the 1024 limit and the removal of NULs still hold after decoration.
    settings.ColorLinks = settings.Advertise = settings.CenterProfile = settings.RebuildHtml = 1;
    const std::vector<std::string> pieces = {"%ws",     "%c1",    "%c",       "%rq",   "<font a>", "<FONT ",
                                             "</font>", "<body ", "bgcolor=", "BACK=", "\r\n",     std::string(1, '\0'),
                                             ">",       "%",      "x"};
    Set(LiveValue::CurrentQuote, "%c1<font a>");
    Set(LiveValue::PlayerStatus, std::string(300, 'p'));
    // A fixed seed gives the same 2000 templates on every run, so a failure can be repeated from
    // the printed text.
    std::mt19937 random(5);
    for (int round = 0; round < 2000; ++round) {
        std::string text;
        const std::size_t count = random() % 200;
        for (std::size_t i = 0; i < count; ++i) {
            text += pieces[random() % pieces.size()];
        }
        const std::string built = Build(text);
        ASSERT_LE(built.size(), 1024u) << text;
        ASSERT_EQ(built.find('\0'), std::string::npos) << text;
    }
}

TEST_F(BuildProfileTest, EmptyTemplateGivesEmptyProfile) {
    // An empty template with no decorations gives empty output and needs no special case.
    EXPECT_EQ(Build(""), "");
}

} // namespace
} // namespace kestrelite
