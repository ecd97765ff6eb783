// The dialogs' plain rules: counter input and list lines, stored quotes, the token card and the HTML editor's
// layout.

#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "core/AutomationDate.h"
#include "core/GeneralDate.h"
#include "dialogs/CounterInput.h"
#include "dialogs/EditorLayout.h"
#include "dialogs/QuoteText.h"
#include "dialogs/TokenCard.h"
#include "support/Dates.h"

namespace kestrelite {
namespace {

using test::Date;

// ParseCounterInput takes a month/day/year date and a twelve-hour "h:mm am|pm" time, am/pm in
// either case, and gives the day number that test::Date builds; here 04 reads as 2004 and 99 as
// 1999, 12:00 AM is midnight and 12:15 PM a quarter past noon.
TEST(CounterInputTest, AcceptsOnlyDateAndTwelveHourTime) {
    struct Case {
        const char* date;
        const char* time;
        std::optional<double> expected;
    };
    const Case cases[] = {
        {"3/20/04", "5:30 PM", Date(2004, 3, 20, 17, 30)},
        {"3/20/2004", "5:30 pm", Date(2004, 3, 20, 17, 30)},
        {"12/25/2004", "12:00 AM", Date(2004, 12, 25)},
        {"1/1/99", "12:15 PM", Date(1999, 1, 1, 12, 15)},
        {"3/20/04", "17:30", std::nullopt},      // no blank and AM/PM part
        {"3/20/04", "5:30:00 PM", std::nullopt}, // three parts at ":"
        {"3-20-04", "5:30 PM", std::nullopt},    // the date does not split at "/"
        {"3/20", "5:30 PM", std::nullopt},       // two parts at "/"
        {"3/20/04/1", "5:30 PM", std::nullopt},  // four parts at "/"
        {"3/20/04", "5:30  PM", std::nullopt},   // two blanks give three parts
        {"3/20/04", "5:30 PMX", std::nullopt},   // neither am nor pm
        {"3/20/04", "5:30 XM", std::nullopt},
        {"", "12:00 AM", std::nullopt},
        {"3/20/04", "", std::nullopt},
        {"2/30/04", "5:30 PM", std::nullopt},  // no such day
        {"13/20/04", "5:30 PM", std::nullopt}, // no such month
        {"3/20/04", "13:30 PM", std::nullopt}, // no such hour
        {"a/b/c", "5:30 PM", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.date) + " | " + c.time);
        const std::optional<double> got = ParseCounterInput(c.date, c.time);
        // ASSERT stops a row whose presence differs before *got or *c.expected is read; the values
        // are doubles, so EXPECT_DOUBLE_EQ allows a few units of rounding.
        ASSERT_EQ(got.has_value(), c.expected.has_value());
        if (got) {
            EXPECT_DOUBLE_EQ(*got, *c.expected);
        }
    }
}

TEST(CounterInputTest, ListLinesShowNumberAndGeneralDateAndReadBack) {
    // A list line is "%c", the counter number, "=" and the date in general date form; the second
    // entry shows its date alone.
    EXPECT_EQ(CounterLine(1, CounterEntry{0, Date(2004, 3, 20, 17, 30)}), "%c1=3/20/2004 5:30:00 PM");
    EXPECT_EQ(CounterLine(12, CounterEntry{1, Date(2004, 12, 25)}), "%c12=12/25/2004");

    struct Case {
        const char* line;
        std::optional<std::int16_t> number;
    };
    // The number between "%c" and "=" must fit an int16_t, so 32767 is the largest accepted and
    // 32768 gives nullopt, as an empty or non-digit number does.
    const Case cases[] = {
        {"%c1=3/20/2004 5:30:00 PM", 1},
        {"%c32767=12/25/2004", 32767},
        {"%c32768=12/25/2004", std::nullopt},
        {"%c=12/25/2004", std::nullopt},
        {"no separator", std::nullopt},
        {"%cx=1/1/2000", std::nullopt},
        {"", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(CounterNumberOfLine(c.line), c.number);
    }
}

// CR LF, lone LF and lone CR each become one <br>; "\n\r" is LF then CR, not a pair, so it gives
// two.
TEST(QuoteTextTest, LineBreaksBecomeBr) {
    const std::pair<std::string, std::string> cases[] = {
        {"one line", "one line"},
        {"first\r\nsecond", "first<br>second"},
        {"first\nsecond", "first<br>second"},
        {"first\rsecond", "first<br>second"},
        {"a\r\n\r\nb\n", "a<br><br>b<br>"},
        {"\n\r", "<br><br>"},
        {"", ""},
    };
    for (const auto& [typed, stored] : cases) {
        SCOPED_TRACE(typed);
        EXPECT_EQ(StoredQuote(typed), stored);
    }
}

TEST(TokenCardTest, TwentyFiveLinesEachTokenWithItsValue) {
    const std::string expected = // one token or heading a line, the last line ending in LF too
        "---Winamp---\n"
        "%ws = status(off/playing/stopped/paused): <%ws>\n"
        "%wt = song title: <%wt>\n"
        "%wl = song length: <%wl>\n"
        "If set to read ID3 tags\n"
        "%wg = genre: <%wg>\n"
        "%war = artist: <%war>\n"
        "%wal = album: <%wal>\n"
        "%wc = comment: <%wc>\n"
        "---System---\n"
        "%sfm = free memory: <%sfm>\n"
        "%stm = total memory: <%stm>\n"
        "%sum = used memory: <%sum>\n"
        "%sos = operating system: <%sos>\n"
        "%ssp = service pack version: <%ssp>\n"
        "%scs = cpu current speed: <%scs>\n"
        "%sms = cpu max speed: <%sms>\n"
        "%scm = cpu model: <%scm>\n"
        "%svm = video memory: <%svm>\n"
        "%svn = graphics card name: <%svn>\n"
        "%up = uptime: <%up>\n"
        "---Aim---\n"
        "%amc = # of IMs open: <%amc>\n"
        "%av = aim version: <%av>\n"
        "%rq = randomquote: <%rq>\n";
    // The value function wraps each token in angle brackets, so the expected text shows where
    // every token's value is placed.
    const std::string text = TokenCardWithValues([](const std::string& token) { return "<" + token + ">"; });
    EXPECT_EQ(text, expected);
    EXPECT_EQ(text.find("%c"), std::string::npos) << "counter tokens belong to the options dialog";
}

// With hints of 60 and 66 by 23 the text box is inset 3 on each side and ends 38 above the bottom,
// and the buttons sit at the designed offsets: cancel's left is 449 - 73 = 376, so with width 66
// its right() is 441, 8 pixels in, rather than at width - 4 as in the next test.
TEST(EditorLayoutTest, SmallButtonsGiveTheDesignedPlaces) {
    const auto layout = LayOutEditor(QSize(449, 242), QSize(60, 23), QSize(66, 23));
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->htm, QRect(3, 3, 449 - 6, 242 - 38));
    EXPECT_EQ(layout->apply.topLeft(), QPoint(449 - 150, 242 - 30));
    EXPECT_EQ(layout->cancel.topLeft(), QPoint(449 - 73, 242 - 30));
}

TEST(EditorLayoutTest, LargeButtonsGrowLeftAndUpWithoutOverlap) {
    const QSize inner(500, 300);
    const QSize applyHint(120, 40);
    const QSize cancelHint(140, 40);
    const auto layout = LayOutEditor(inner, applyHint, cancelHint);
    ASSERT_TRUE(layout);
    EXPECT_EQ(layout->apply.size(), applyHint);
    EXPECT_EQ(layout->cancel.size(), cancelHint);
    // Large buttons keep their hints and are anchored by cancel's bottom-right at 496, 296;
    // QRect::right() is the last pixel inside, so cancel's left is 496 - 140 + 1 = 357 and apply
    // must end before it.
    EXPECT_EQ(layout->cancel.right(), inner.width() - 4);
    EXPECT_EQ(layout->cancel.bottom(), inner.height() - 4);
    EXPECT_LT(layout->apply.right(), layout->cancel.left());
    EXPECT_LT(layout->htm.bottom(), layout->apply.top());
}

// LayOutEditor gives no layout for an empty area, one narrower than both buttons side by side (100
// against 80 + 90), or one no taller than a button (30).
TEST(EditorLayoutTest, TooSmallAreaIsSkippedAndSmallestSizeFits) {
    const QSize apply(80, 30);
    const QSize cancel(90, 30);
    EXPECT_FALSE(LayOutEditor(QSize(0, 0), apply, cancel));
    EXPECT_FALSE(LayOutEditor(QSize(100, 300), apply, cancel));
    EXPECT_FALSE(LayOutEditor(QSize(400, 30), apply, cancel));
    // SmallestEditorSize returns the least size whose layout still has a text box at least 15
    // high; one pixel less in width is refused, so the width it returns is exact, not padded.
    const QSize smallest = SmallestEditorSize(apply, cancel, 15);
    const auto layout = LayOutEditor(smallest, apply, cancel);
    ASSERT_TRUE(layout);
    EXPECT_GE(layout->htm.height(), 15);
    EXPECT_GE(layout->apply.left(), 3);
    EXPECT_FALSE(LayOutEditor(smallest - QSize(1, 0), apply, cancel));
}

} // namespace
} // namespace kestrelite
