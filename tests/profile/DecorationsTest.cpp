/*
 * Tests the profile decorations. ApplyLinkColor puts a link colour into the first body tag.
 * AppendAdvert and CenterText add fixed text at the end and the start. CleanHtml shortens HTML by
 * removing \r\n pairs, redundant upper-case BACK attributes, closing font tags, and a font tag
 * that repeats the previous one.
 */
#include "profile/Decorations.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "profile/Addresses.h"

namespace kestrelite {
namespace {

// The colour is read as 0x00BBGGRR and written as #RRGGBB. For example, 0x00123456 gives red 56,
// green 34, blue 12, so "#563412". The high byte is ignored, and only a body tag followed by a
// blank, in any case, gets the attribute.
TEST(ApplyLinkColor, PutsTheColourIntoTheFirstBodyTag) {
    struct Case {
        std::string name, text;
        std::int32_t colour;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"red, upper-case tag", "<BODY BGCOLOR=\"#FFFFFF\">Hi", 0x0000FF,
         "<BODY link=\"#FF0000\" BGCOLOR=\"#FFFFFF\">Hi"},
        {"blue", "<body >x", 0xFF0000, "<body link=\"#0000FF\" >x"},
        {"bytes swapped into RGB", "<Body a>", 0x00123456, "<Body link=\"#563412\" a>"},
        {"high byte ignored", "<body a>", static_cast<std::int32_t>(0xAB00FF00), "<body link=\"#00FF00\" a>"},
        {"only the first tag", "<b><body a><body b>", 0, "<b><body link=\"#000000\" a><body b>"},
        {"no body tag", "<font face=x>Hi", 0x0000FF, "<font face=x>Hi"},
        {"body tag without a blank", "<body>Hi", 0x0000FF, "<body>Hi"},
        {"empty text", "", 0x0000FF, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(ApplyLinkColor(c.text, c.colour), c.expected);
    }
}

TEST(AppendAdvertAndCenterText, AddTheirTextsAtEitherEnd) {
    EXPECT_EQ(AppendAdvert("Hi"), "Hi<a href=\"" + std::string(AdvertAddress) + "\">I'm Using Kestrelite</a>");
    // The address must end in '/'. The test checks this for the advert link.
    EXPECT_TRUE(AdvertAddress.ends_with('/'));
    EXPECT_EQ(CenterText("<BODY>Hi"), "<center><BODY>Hi");
    // CenterText adds its tag even to empty text.
    EXPECT_EQ(CenterText(""), "<center>");
}

TEST(CleanHtml, ShortensTheHtml) {
    struct Case {
        std::string name, text, expected;
    };
    // Only \r\n pairs are removed; a lone \n or \r stays. BACK= goes only in upper case, only when
    // it matches the body colour, and only when a blank follows. "</FONT>" and "</font>" go but
    // "</Font>" stays. A font tag is removed only when its exact non-empty attributes repeat the
    // previous tag.
    const std::vector<Case> cases = {
        {"line breaks", "a\r\nb\r\n\r\nc\nd\re", "abc\nd\re"},
        {"BACK with the body colour and a blank",
         "<BODY BGCOLOR=\"#00FF00\"><FONT BACK=\"#00FF00\" SIZE=2>x<FONT BACK=\"#00FF00\">y",
         "<BODY BGCOLOR=\"#00FF00\"><FONT SIZE=2>x<FONT BACK=\"#00FF00\">y"},
        {"BACK with another colour stays", "<body bgcolor=\"#00FF00\"><FONT BACK=\"#FFFFFF\" SIZE=2>",
         "<body bgcolor=\"#00FF00\"><FONT BACK=\"#FFFFFF\" SIZE=2>"},
        {"lower-case back stays", "<body bgcolor=\"#00FF00\"><font back=\"#00FF00\" size=2>",
         "<body bgcolor=\"#00FF00\"><font back=\"#00FF00\" size=2>"},
        {"no body colour: bare BACK= and a blank", "<FONT BACK= SIZE=2>a BACK=x ", "<FONT SIZE=2>a BACK=x "},
        {"closing font tags", "<FONT A>a</FONT>b</font>c</Font>", "<FONT A>abc</Font>"},
        {"repeated tags separated by text", "<FONT A>a</FONT><FONT A>b</FONT><FONT A>c</FONT>", "<FONT A>abc"},
        {"alternating tags all stay", "<font A>a<font B>b<font A>c", "<font A>a<font B>b<font A>c"},
        {"three adjacent identical tags leave two", "<font A><font A><font A>x", "<font A><font A>x"},
        {"attributes compared exactly", "<font a>x<FONT A>y<font a>z", "<font a>x<FONT A>y<font a>z"},
        {"a tag without attributes is no font tag", "<font>a<font>b", "<font>a<font>b"},
        {"empty attributes never removed", "<font >a<font >b", "<font >a<font >b"},
        {"tag without end", "<font A>a<font A", "<font A>a<font A"},
        {"removal before an unfinished tag", "<font A>a<font A>b<font B", "<font A>ab<font B"},
        {"empty", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CleanHtml(c.text), c.expected);
    }
}

TEST(CleanHtml, ShortBodyColourStillTakesWhatIsThere) {
    // Fewer than nine characters after "bgcolor=": the colour is what is left, "x", and "BACK=x " goes.
    EXPECT_EQ(CleanHtml("<font BACK=x y>bgcolor=x"), "<font y>bgcolor=x");
}

} // namespace
} // namespace kestrelite
