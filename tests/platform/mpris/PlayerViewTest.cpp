/*
 * Checks ViewOfPlayer and TagsOfPlayer, which turn an MPRIS playback status and a metadata map
 * into a caption, play state, length and song name, and into a set of tags. Each test walks a
 * table of cases and names each row through SCOPED_TRACE, so a failing expectation shows which row
 * broke. Metadata values arrive as variants, so the rows give the same field in several forms:
 * string lists against single strings, and signed, unsigned, 32-bit and wrongly typed lengths.
 * Each form must give the same kind of result.
 */
#include "platform/mpris/PlayerView.h"

#include <string>
#include <vector>

#include <QStringList>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(PlayerViewTest, StatusAndMetadataGiveCaptionAndAnswers) {
    struct Case {
        std::string name;
        QString status;
        QVariantMap metadata;
        // Only caption, playState, lengthSeconds and songName of this expected view are compared
        // below.
        PlayerView view;
    };
    // Artists join with ", " ahead of the title, so this map gives the song name "A, B - T". Its
    // length of 187 900 000 microseconds truncates to 187 seconds rather than rounding up to 188.
    const QVariantMap full = {
        {"xesam:artist", QStringList{"A", "B"}},
        {"xesam:title", "T"},
        {"xesam:url", "file:///music/caf%C3%A9%20x.mp3"},
        {"mpris:length", qlonglong(187'900'000)},
    };
    // Playing maps to 1, Paused to 3, and Stopped or any unknown status to 0. A missing or
    // negative length, or one that is not a number, gives -1, while an unsigned 5 000 000 000
    // gives 5000 and a 32-bit 59 999 999 gives 59. Without artist or title the song name falls
    // back to the percent-decoded file name of a file URL, and with no track the caption is the
    // bare suffix and the song name is empty.
    const std::vector<Case> cases = {
        {"full", "Playing", full, {"1. A, B - T - Winamp", 1, 187, "A, B - T"}},
        {"paused", "Paused", full, {"1. A, B - T - Winamp", 3, 187, "A, B - T"}},
        {"stopped", "Stopped", full, {"1. A, B - T - Winamp", 0, 187, "A, B - T"}},
        {"unknown status", "Buffering", full, {"1. A, B - T - Winamp", 0, 187, "A, B - T"}},
        {"artist as one string",
         "Playing",
         {{"xesam:artist", "Solo"}, {"xesam:title", "T"}},
         {"1. Solo - T - Winamp", 1, -1, "Solo - T"}},
        {"title only, web stream",
         "Playing",
         {{"xesam:title", "News"}, {"xesam:url", "http://radio.example/n.mp3"}},
         {"1. News - Winamp", 1, -1, "News"}},
        {"file name when nothing else",
         "Paused",
         {{"xesam:url", "file:///music/only%20name.ogg"}},
         {"1. only name.ogg - Winamp", 3, -1, "only name.ogg"}},
        {"no track", "Stopped", {}, {"Winamp", 0, -1, ""}},
        {"unsigned length",
         "Playing",
         {{"xesam:title", "T"}, {"mpris:length", qulonglong(5'000'000'000ULL)}},
         {"1. T - Winamp", 1, 5000, "T"}},
        {"32-bit length",
         "Playing",
         {{"xesam:title", "T"}, {"mpris:length", 59'999'999}},
         {"1. T - Winamp", 1, 59, "T"}},
        {"negative length",
         "Playing",
         {{"xesam:title", "T"}, {"mpris:length", qlonglong(-1)}},
         {"1. T - Winamp", 1, -1, "T"}},
        {"length of the wrong type",
         "Playing",
         {{"xesam:title", "T"}, {"mpris:length", "long"}},
         {"1. T - Winamp", 1, -1, "T"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PlayerView view = ViewOfPlayer(c.status, c.metadata);
        EXPECT_EQ(view.caption, c.view.caption);
        EXPECT_EQ(view.playState, c.view.playState);
        EXPECT_EQ(view.lengthSeconds, c.view.lengthSeconds);
        EXPECT_EQ(view.songName, c.view.songName);
    }
}

TEST(PlayerViewTest, TagsOfTheMetadata) {
    struct Case {
        std::string name;
        QVariantMap metadata;
        PlayerTags tags;
    };
    // TagsOfPlayer decodes the local path of a file URL to UTF-8 bytes, joins artists with ", ",
    // keeps only the first genre and joins comments with one blank. Its 61 500 000 microseconds
    // become 61 seconds, and a web stream URL leaves the path empty.
    const std::vector<Case> cases = {
        {"every tag",
         {{"xesam:title", "T"},
          {"xesam:artist", QStringList{"A", "B"}},
          {"xesam:album", "Al"},
          {"xesam:genre", QStringList{"Jazz", "Swing"}},
          {"xesam:comment", QStringList{"one", "two"}},
          {"mpris:length", qlonglong(61'500'000)},
          {"xesam:url", "file:///music/caf%C3%A9.flac"}},
         {"/music/caf\xc3\xa9.flac", "T", "A, B", "Al", "Jazz", "one two", 61}},
        {"lists given as single strings",
         {{"xesam:artist", "Solo"}, {"xesam:genre", "Rock"}, {"xesam:comment", "note"}},
         {"", "", "Solo", "", "Rock", "note", -1}},
        {"empty lists",
         {{"xesam:genre", QStringList{}}, {"xesam:artist", QStringList{}}},
         {"", "", "", "", "", "", -1}},
        {"a stream",
         {{"xesam:title", "News"}, {"xesam:url", "https://radio.example/live"}},
         {"", "News", "", "", "", "", -1}},
        // hostile: a file name with a line end is handed on whole, never cut into lines.
        {"a line end in the file name",
         {{"xesam:url", "file:///music/a%0D%0A/etc/passwd.mp3"}},
         {"/music/a\r\n/etc/passwd.mp3", "", "", "", "", "", -1}},
        {"nothing", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TagsOfPlayer(c.metadata), c.tags);
    }
}

TEST(PlayerViewTest, TheCaptionNumberIsOneThatTheSongDoesNotHold) {
    // The caption's leading number is the smallest n whose "n. " the song name does not contain,
    // and playlistPosition is that number minus one. "Track 11. Live" holds "1. " inside "11. ",
    // so 2 is used. "v1.2" has no blank after its dot, so 1 stays. "1. 2. 12. 3. " holds 1, 2 and
    // 3, so the caption starts with 4 and the position is 3.
    const struct {
        const char* name;
        QVariantMap metadata;
        std::string caption;
        std::int64_t position;
    } cases[] = {
        {"plain", {{"xesam:title", "Song"}}, "1. Song - Winamp", 0},
        {"two-digit number", {{"xesam:title", "Track 11. Live"}}, "2. Track 11. Live - Winamp", 1},
        {"movement", {{"xesam:title", "Symphony No. 1. Allegro"}}, "2. Symphony No. 1. Allegro - Winamp", 1},
        {"file name", {{"xesam:url", "file:///m/01.%20Intro.mp3"}}, "2. 01. Intro.mp3 - Winamp", 1},
        {"dot without blank", {{"xesam:title", "v1.2"}}, "1. v1.2 - Winamp", 0},
        {"first numbers taken", {{"xesam:title", "1. 2. 12. 3. "}}, "4. 1. 2. 12. 3.  - Winamp", 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The status is fixed to Playing because only the number and position are under test here.
        const PlayerView view = ViewOfPlayer("Playing", c.metadata);
        EXPECT_EQ(view.caption, c.caption);
        EXPECT_EQ(view.playlistPosition, c.position);
    }
}

} // namespace
} // namespace kestrelite
