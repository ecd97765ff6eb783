/*
 * Tests the helper's line protocol: tab-separated fields led by a verb, with backslash escapes
 * inside text fields. ParseHelperLine maps each report line to its alternative of HelperLine, to
 * UnknownLine for verbs not known, or to RefusedLine with a reason for a malformed line.
 * EscapeField, UnescapeField and ParseUnsigned are checked on their own, then line parsing, the 1
 * MiB limit, and FormatRequest, which writes each request with the id it is given.
 */
#include "platform/wine/HelperProtocol.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

// Each case is checked both ways, so escaping must round-trip; bytes other than the four escaped
// ones, UTF-8 included, pass unchanged.
TEST(HelperProtocolTest, EscapingCoversBackslashTabLineFeedAndCarriageReturn) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const std::vector<Case> cases = {
        {"", ""},
        {"plain", "plain"},
        {"a\tb", "a\\tb"},
        {"line\r\nnext", "line\\r\\nnext"},
        {"C:\\Program Files\\", "C:\\\\Program Files\\\\"},
        {"\\t is not a tab", "\\\\t is not a tab"},
        {"caf\xc3\xa9", "caf\xc3\xa9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.escaped);
        EXPECT_EQ(EscapeField(c.text), c.escaped);
        EXPECT_EQ(UnescapeField(c.escaped), c.text);
    }
}

TEST(HelperProtocolTest, UnknownEscapesAndALoneBackslashAreRefused) {
    // Unknown letters, the escape letter in upper case and a trailing lone backslash are all
    // refused; "a\\\\\\" is an escaped backslash followed by a lone one.
    for (const std::string field : {"\\x41", "\\0", "end\\", "\\", "\\T", "a\\\\\\"}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(UnescapeField(field), std::nullopt);
    }
}

// Digits only, leading zeros allowed; 18446744073709551615 is the largest accepted and one more is
// refused as overflow.
TEST(HelperProtocolTest, UnsignedNumbersAreDigitsOnlyWithinSixtyFourBits) {
    struct Case {
        std::string field;
        std::optional<std::uint64_t> value;
    };
    const std::vector<Case> cases = {
        {"0", 0},
        {"65556", 65556},
        {"007", 7},
        {"18446744073709551615", 18446744073709551615ull},
        {"18446744073709551616", std::nullopt},
        {"", std::nullopt},
        {"-1", std::nullopt},
        {"+1", std::nullopt},
        {" 1", std::nullopt},
        {"1 ", std::nullopt},
        {"12a", std::nullopt},
        {"0x10", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.field);
        EXPECT_EQ(ParseUnsigned(c.field), c.value);
    }
}

// What a line reads as, written out so that one table compares every kind of line.
std::string Describe(const HelperLine& line) {
    // One string per alternative, so a single table can compare every kind of result; the final
    // else branch handles the remaining alternative, which carries a child window's fields.
    return std::visit(
        [](const auto& r) -> std::string {
            using R = std::decay_t<decltype(r)>;
            if constexpr (std::is_same_v<R, UnknownLine>) {
                return "unknown";
            } else if constexpr (std::is_same_v<R, RefusedLine>) {
                return "refused: " + r.reason;
            } else if constexpr (std::is_same_v<R, HelloReport>) {
                return "hello " + r.version;
            } else if constexpr (std::is_same_v<R, NewWindowReport>) {
                // The flag prints as fg or bg, and brackets keep empty texts visible.
                return "new " + std::to_string(r.window) + (r.foreground ? " fg" : " bg") + " [" + r.className + "] [" +
                       r.title + "]";
            } else if constexpr (std::is_same_v<R, TitleReport>) {
                return "title " + std::to_string(r.window) + " [" + r.title + "]";
            } else if constexpr (std::is_same_v<R, GoneReport>) {
                return "gone " + std::to_string(r.window);
            } else if constexpr (std::is_same_v<R, ClickedReport>) {
                return "clicked " + std::to_string(r.button);
            } else if constexpr (std::is_same_v<R, DestroyedReport>) {
                return "destroyed " + std::to_string(r.button);
            } else if constexpr (std::is_same_v<R, OkReport>) {
                std::string text = "ok " + std::to_string(r.id);
                for (const std::string& field : r.fields) {
                    text += " [" + field + "]";
                }
                return text;
            } else if constexpr (std::is_same_v<R, FailReport>) {
                return "fail " + std::to_string(r.id) + " [" + r.reason + "]";
            } else {
                return "child " + std::to_string(r.id) + " " + std::to_string(r.window) + " in " +
                       std::to_string(r.parent) + " id " + std::to_string(r.controlId) + " at " + std::to_string(r.x) +
                       "," + std::to_string(r.y) + " " + std::to_string(r.width) + "x" + std::to_string(r.height) +
                       " [" + r.className + "] [" + r.text + "]";
            }
        },
        line);
}

// A new report reads window, a 0/1 flag, class and escaped title; a child report reads id, window,
// parent, signed control id, x, y, width, height, class and text. Signed fields beyond 32 bits
// (2147483648) are refused, extra trailing fields are ignored, and a window of 0 is refused.
TEST(HelperProtocolTest, LinesReadAsTheirReportsOrAreRefused) {
    struct Case {
        std::string line;
        std::string reads;
    };
    const std::vector<Case> cases = {
        {"hello\t1", "hello 1"},
        {"new\t65556\t1\tAIM_IMessage\tBob - Instant Message", "new 65556 fg [AIM_IMessage] [Bob - Instant Message]"},
        {"new\t65556\t0\t#32770\t", "new 65556 bg [#32770] []"},
        {"new\t7\t0\tC\tTab\\there\\\\", "new 7 bg [C] [Tab\there\\]"},
        {"title\t65556\tAnn - Instant Message", "title 65556 [Ann - Instant Message]"},
        {"title\t65556\t", "title 65556 []"},
        {"gone\t65556", "gone 65556"},
        {"clicked\t131074", "clicked 131074"},
        {"destroyed\t131074", "destroyed 131074"},
        {"ok\t3", "ok 3"},
        {"ok\t3\t131074", "ok 3 [131074]"},
        {"ok\t4\ta\\nb\t", "ok 4 [a\nb] []"},
        {"fail\t5\tno such window", "fail 5 [no such window]"},
        {"child\t6\t10\t9\t-1\t-4\t242\t75\t23\tAte32Class\t<b>x</b>\\r\\n",
         "child 6 10 in 9 id -1 at -4,242 75x23 [Ate32Class] [<b>x</b>\r\n]"},
        // Fields beyond those known are left for later versions.
        {"gone\t65556\textra", "gone 65556"},
        // Verbs this program does not know are ignored, even without fields; verbs are case-sensitive.
        {"scan\t1\t2", "unknown"},
        {"", "unknown"},
        {"Gone\t1", "unknown"},
        {"new 1 1 C T", "unknown"},
        // Broken lines are refused.
        {"hello", "refused: too few fields"},
        {"new\t65556\t1\tAIM_IMessage", "refused: too few fields"},
        {"title\t65556", "refused: too few fields"},
        {"gone", "refused: too few fields"},
        {"fail\t5", "refused: too few fields"},
        {"child\t6\t10\t9\t1\t0\t0\t75\t23\tButton", "refused: too few fields"},
        {"gone\t", "refused: a number that does not parse"},
        {"gone\t-5", "refused: a number that does not parse"},
        {"gone\t0x10", "refused: a number that does not parse"},
        {"gone\t99999999999999999999", "refused: a number that does not parse"},
        {"ok\tseven", "refused: a number that does not parse"},
        {"child\t6\t10\t9\t1\t2147483648\t0\t75\t23\tButton\tx", "refused: a number that does not parse"},
        {"child\t6\t10\t9\t1\t--1\t0\t75\t23\tButton\tx", "refused: a number that does not parse"},
        {"gone\t0", "refused: no window where one is needed"},
        {"new\t0\t1\tC\tT", "refused: no window where one is needed"},
        {"child\t6\t10\t0\t1\t0\t0\t75\t23\tButton\tx", "refused: no window where one is needed"},
        {"new\t1\t2\tC\tT", "refused: a flag that is neither 0 nor 1"},
        {"new\t1\t\tC\tT", "refused: a flag that is neither 0 nor 1"},
        {"title\t1\tbad \\e escape", "refused: an unknown escape"},
        {"ok\t1\tfine\tends in \\", "refused: an unknown escape"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(Describe(ParseHelperLine(c.line)), c.reads);
    }
}

TEST(HelperProtocolTest, LinesOverOneMebibyteAreRefused) {
    const std::string title(1024 * 1024 - 8, 'x'); // "title\t1\t" is 8 bytes: the line is exactly 1 MiB
    EXPECT_EQ(Describe(ParseHelperLine("title\t1\t" + title)), "title 1 [" + title + "]");
    // One byte past exactly 1 MiB is refused.
    EXPECT_EQ(Describe(ParseHelperLine("title\t1\t" + title + "y")), "refused: a line longer than 1 MiB");
}

// Each line is verb, the given id, then the fields, ending in one line feed; text fields are
// escaped and numbers written in signed decimal.
TEST(HelperProtocolTest, RequestsAreWrittenWithEscapedTextsAndOneLineFeed) {
    struct Case {
        HelperRequest request;
        std::string line;
    };
    const std::vector<Case> cases = {
        {TitleRequest{65556}, "title\t9\t65556\n"},
        {ClassRequest{65556}, "class\t9\t65556\n"},
        {FindRequest{"AIM_IMessage", ""}, "find\t9\tAIM_IMessage\t\n"},
        {FindRequest{"#32770", "Wizard"}, "find\t9\t#32770\tWizard\n"},
        {TreeRequest{131072}, "tree\t9\t131072\n"},
        {SetTextRequest{10, "<b>a</b>\r\n\tC:\\x"}, "settext\t9\t10\t<b>a</b>\\r\\n\\tC:\\\\x\n"},
        {ButtonRequest{131072, "Kestrelite", 183, 242, 75, 23}, "button\t9\t131072\tKestrelite\t183\t242\t75\t23\n"},
        {ButtonRequest{5, "a\tb", -3, 0, 1, 2}, "button\t9\t5\ta\\tb\t-3\t0\t1\t2\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(FormatRequest(9, c.request), c.line);
    }
}

} // namespace
} // namespace kestrelite
