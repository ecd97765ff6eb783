/*
 * Tests the helper's line protocol functions: escaping and unescaping of fields, strict number
 * parsing, parsing of request lines into their fields, how unknown and malformed lines are told
 * apart, the size limits on lines and titles, and the exact text of each report line. Most tests
 * run tables of cases under SCOPED_TRACE so a failure names its input.
 */
#include "winehelper/LineProtocol.h"

#include <string>

#include <gtest/gtest.h>

namespace kestrelite::winehelper {
namespace {

// Each case is checked both ways, showing EscapeField and UnescapeField are inverses on these
// inputs: only backslash, TAB, LF and CR change, while non-ASCII bytes, markup and the empty
// string pass through.
TEST(LineProtocolTest, EscapeWritesTheFourEscapesAndLeavesAllElse) {
    struct Case {
        std::string text;
        std::string escaped;
    };
    const Case cases[] = {
        {"plain text", "plain text"},
        {"C:\\Program Files", "C:\\\\Program Files"},
        {"a\tb", "a\\tb"},
        {"line\nnext", "line\\nnext"},
        {"cr\r\n", "cr\\r\\n"},
        {"\\t is not a TAB", "\\\\t is not a TAB"},
        {"caf\xC3\xA9 <b>", "caf\xC3\xA9 <b>"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(EscapeField(c.text), c.escaped);
        EXPECT_EQ(UnescapeField(c.escaped), c.text);
    }
}

// Only the four escape letters, in lower case, may follow a backslash, and a trailing backslash
// has nothing to escape; each of these gives nullopt.
TEST(LineProtocolTest, UnescapeRefusesUnknownEscapesAndALoneBackslash) {
    for (const std::string field : {"\\x41", "ends in \\", "\\0", "\\T", "\\"}) {
        SCOPED_TRACE(field);
        EXPECT_EQ(UnescapeField(field), std::nullopt);
    }
}

TEST(LineProtocolTest, NumbersParseOnlyAsDigitsWithinRange) {
    EXPECT_EQ(ParseUnsigned("0"), 0u);
    EXPECT_EQ(ParseUnsigned("65636"), 65636u);
    // The largest 64-bit value parses; one more, in the list below, overflows and is refused.
    EXPECT_EQ(ParseUnsigned("18446744073709551615"), 18446744073709551615u);
    for (const std::string text : {"", "18446744073709551616", "-1", "+1", "12a", " 1", "0x10"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseUnsigned(text), std::nullopt);
    }
    EXPECT_EQ(ParseSigned32("183"), 183);
    EXPECT_EQ(ParseSigned32("-20"), -20);
    EXPECT_EQ(ParseSigned32("2147483647"), 2147483647);
    // Written as -2147483647 - 1 because 2147483648 alone does not fit an int.
    EXPECT_EQ(ParseSigned32("-2147483648"), -2147483647 - 1);
    // One past either end, a lone minus, a plus sign, an empty string and a fraction are refused.
    for (const std::string text : {"2147483648", "-2147483649", "-", "+5", "", "1.5"}) {
        SCOPED_TRACE(text);
        EXPECT_EQ(ParseSigned32(text), std::nullopt);
    }
}

TEST(LineProtocolTest, RequestsParseIntoTheirFields) {
    struct Case {
        std::string line;
        RequestVerb verb;
        std::uint64_t id;
        std::uint64_t window;
        std::string className;
        std::string text;
        std::int32_t x, y, width, height;
    };
    // Fields a verb does not use stay zero or empty; find reads a class and a title, where a
    // trailing TAB gives an empty title, and the last case shows fields after a request's own are
    // ignored.
    const Case cases[] = {
        {"title\t1\t65636", RequestVerb::Title, 1, 65636, "", "", 0, 0, 0, 0},
        {"class\t2\t131208", RequestVerb::Class, 2, 131208, "", "", 0, 0, 0, 0},
        {"tree\t3\t4294967295", RequestVerb::Tree, 3, 4294967295u, "", "", 0, 0, 0, 0},
        {"find\t4\tAIM_IMessage\t", RequestVerb::Find, 4, 0, "AIM_IMessage", "", 0, 0, 0, 0},
        {"find\t5\t#32770\tCreate a Profile - More Info", RequestVerb::Find, 5, 0, "#32770",
         "Create a Profile - More Info", 0, 0, 0, 0},
        {"settext\t6\t77\t<b>hi</b>\\n\\tthere \\\\o/", RequestVerb::SetText, 6, 77, "", "<b>hi</b>\n\tthere \\o/", 0,
         0, 0, 0},
        {"settext\t7\t77\t", RequestVerb::SetText, 7, 77, "", "", 0, 0, 0, 0},
        {"button\t8\t99\tKestrelite\t183\t242\t75\t23", RequestVerb::Button, 8, 99, "", "Kestrelite", 183, 242, 75, 23},
        {"button\t9\t99\tA\\tB\t-5\t-6\t0\t1", RequestVerb::Button, 9, 99, "", "A\tB", -5, -6, 0, 1},
        {"title\t10\t12\tsomething later versions add", RequestVerb::Title, 10, 12, "", "", 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const ParsedLine parsed = ParseRequestLine(c.line);
        // ASSERT, so a misparsed kind stops the test before its fields are compared.
        ASSERT_EQ(parsed.kind, LineKind::Request);
        EXPECT_EQ(parsed.request.verb, c.verb);
        EXPECT_EQ(parsed.request.id, c.id);
        EXPECT_EQ(parsed.request.window, c.window);
        EXPECT_EQ(parsed.request.className, c.className);
        EXPECT_EQ(parsed.request.text, c.text);
        EXPECT_EQ(parsed.request.x, c.x);
        EXPECT_EQ(parsed.request.y, c.y);
        EXPECT_EQ(parsed.request.width, c.width);
        EXPECT_EQ(parsed.request.height, c.height);
    }
}

TEST(LineProtocolTest, UnknownVerbsAreIgnoredAndBadLinesRefused) {
    struct Case {
        std::string line;
        LineKind kind;
    };
    // An unknown verb, even one differing only in case, and an empty line are Unknown; a known
    // verb with a missing, malformed, negative or overflowing field, or a bad escape, is Refused.
    const Case cases[] = {
        {"hover\t1\t2", LineKind::Unknown},
        {"", LineKind::Unknown},
        {"TITLE\t1\t2", LineKind::Unknown},
        {"title\t1", LineKind::Refused},
        {"title", LineKind::Refused},
        {"title\tx\t2", LineKind::Refused},
        {"title\t1\t-2", LineKind::Refused},
        {"title\t1\t", LineKind::Refused},
        {"find\t1\tAIM_IMessage", LineKind::Refused},
        {"find\t1\tbad\\escape\t", LineKind::Refused},
        {"settext\t1\t2\tends in \\", LineKind::Refused},
        {"button\t1\t2\tKestrelite\t183\t242\t75", LineKind::Refused},
        {"button\t1\t2\tKestrelite\t183\t242\t75\tbig", LineKind::Refused},
        {"button\t1\t2\tKestrelite\t183\t242\t2147483648\t23", LineKind::Refused},
        {"tree\t18446744073709551616\t2", LineKind::Refused},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(ParseRequestLine(c.line).kind, c.kind);
    }
}

TEST(LineProtocolTest, ALineOverOneMebibyteIsRefused) {
    const std::string prefix = "settext\t1\t2\t";
    // Padded to exactly 1048576 bytes, prefix included, which is still accepted; the one byte
    // appended below makes the line refused.
    std::string line = prefix + std::string(1024 * 1024 - prefix.size(), 'x');
    EXPECT_EQ(ParseRequestLine(line).kind, LineKind::Request);
    line += 'x';
    EXPECT_EQ(ParseRequestLine(line).kind, LineKind::Refused);
}

// CutTitle keeps at most 4096 bytes, never ending inside a UTF-8 character. In accents each
// two-byte character starts at an odd offset, so byte 4095 starts one whose second byte would be
// byte 4096 and only 4095 are kept; in faces 4096 is a multiple of four, so the cut falls between
// characters.
TEST(LineProtocolTest, ATitleIsCutToFourKibibytesAtTheStartOfACharacter) {
    std::string accents = "a";
    for (int i = 0; i < 3000; ++i) {
        accents += "\xC3\xA9"; // e acute: two bytes, starting at odd offsets
    }
    std::string faces;
    for (int i = 0; i < 2000; ++i) {
        faces += "\xF0\x9F\x98\x80"; // a grinning face: four bytes
    }
    struct Case {
        const char* name;
        std::string title;
        std::string expected;
    };
    const Case cases[] = {
        {"short", "Bob - Instant Message", "Bob - Instant Message"},
        {"empty", "", ""},
        {"exactly 4096 bytes", std::string(4096, 'a'), std::string(4096, 'a')},
        {"one byte more", std::string(4097, 'a'), std::string(4096, 'a')},
        {"two mebibytes", std::string(2 * 1024 * 1024, 'b'), std::string(4096, 'b')},
        {"the limit inside a two-byte character", accents, accents.substr(0, 4095)},
        {"the limit between four-byte characters", faces, faces.substr(0, 4096)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CutTitle(c.title), c.expected);
    }
}

// A program in the prefix may give a window a title of megabytes: its report carries the cut title, so the line
// stays far below the longest one the program reads and the window is still seen.
TEST(LineProtocolTest, AWindowWithAHugeTitleIsReportedWithItsTitleCut) {
    const std::string huge(2 * 1024 * 1024, '\t');
    std::string escaped;
    for (int i = 0; i < 4096; ++i) {
        escaped += "\\t";
    }
    // Each TAB escapes to two bytes, so 4096 escapes show the title is cut to 4096 bytes before
    // escaping, giving an 8192-byte field.
    EXPECT_EQ(NewWindowLine(5, true, "AIM_IMessage", huge), "new\t5\t1\tAIM_IMessage\t" + escaped + "\n");
    EXPECT_EQ(TitleLine(5, huge), "title\t5\t" + escaped + "\n");
}

TEST(LineProtocolTest, ReportsAreWrittenWithTabsEscapesAndOneLf) {
    ChildWindow child;
    child.window = 131300;
    child.parent = 131298;
    child.controlId = 1;
    child.x = 183;
    child.y = 242;
    child.width = 75;
    child.height = 23;
    child.className = "Button";
    child.text = "Kestrelite";
    ChildWindow page;
    page.window = 7;
    page.parent = 6;
    page.controlId = 4294967295u;
    page.x = -4;
    page.y = 0;
    page.className = "Ate32Class";
    page.text = "line 1\r\nline\t2 \\";

    struct Case {
        std::string written;
        std::string expected;
    };
    // Fields follow in a fixed order: booleans as 1 or 0, ids unsigned up to 4294967295,
    // coordinates signed, unset width and height as 0, and text escaped, with each line ending in
    // a single LF.
    const Case cases[] = {
        {HelloLine(), "hello\t1\n"},
        {NewWindowLine(65636, true, "AIM_IMessage", "Bob - Instant Message"),
         "new\t65636\t1\tAIM_IMessage\tBob - Instant Message\n"},
        {NewWindowLine(65640, false, "#32770", ""), "new\t65640\t0\t#32770\t\n"},
        {TitleLine(65636, "a\tb"), "title\t65636\ta\\tb\n"},
        {GoneLine(65636), "gone\t65636\n"},
        {ClickedLine(131300), "clicked\t131300\n"},
        {DestroyedLine(131300), "destroyed\t131300\n"},
        {OkLine(12), "ok\t12\n"},
        {OkLine(13, "C:\\x\n"), "ok\t13\tC:\\\\x\\n\n"},
        {FailLine(14, "no such window"), "fail\t14\tno such window\n"},
        {ChildLine(15, child), "child\t15\t131300\t131298\t1\t183\t242\t75\t23\tButton\tKestrelite\n"},
        {ChildLine(16, page), "child\t16\t7\t6\t4294967295\t-4\t0\t0\t0\tAte32Class\tline 1\\r\\nline\\t2 \\\\\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(c.written, c.expected);
    }
}

} // namespace
} // namespace kestrelite::winehelper
