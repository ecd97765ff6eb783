/*
 * Checks that DescribeHelperEnd turns how a helper ended into one message: a loader that could not
 * be started, a system that cannot run the helper's bitness, a crash, or otherwise the exit
 * status. Status 126 with "Exec format error", or Debian's wine32 hint after a 32-bit helper, name
 * the missing package, while the same hint after a 64-bit helper only reports the status.
 * FirstErrorLines joins the first lines of standard error into one line with " | ".
 */
#include "platform/wine/HelperFailure.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(HelperFailureTest, TheCommonCausesAreNamedInWords) {
    const std::string debianHint = "it looks like wine32 is missing, you should install it.\n"
                                   "as root, please execute \"apt-get install wine32:i386\"\n";
    struct Case {
        std::string name;
        HelperEnd end;
        std::string expected;
    };
    const std::vector<Case> cases = {
        {"no loader",
         {WineBitness::Win32, "/usr/bin/wine", true, false, 0, ""},
         "wine is not installed: /usr/bin/wine could not be started"},
        {"a kernel without 32-bit programs",
         {WineBitness::Win32, "wine", false, false, 126,
          "/usr/bin/wine: 17: exec: /usr/lib/wine/wine: Exec format error\n"},
         "this system cannot run 32-bit Windows programs: install wine32"},
        {"Debian's hint that wine32 is missing",
         {WineBitness::Win32, "wine", false, false, 1, debianHint},
         "this system cannot run 32-bit Windows programs: install wine32"},
        {"that hint beside a 64-bit helper that ran",
         {WineBitness::Win64, "wine", false, false, 3, debianHint},
         "it ended with status 3"},
        {"a 64-bit loader the system refuses",
         {WineBitness::Win64, "wine64", false, false, 126, "Exec format error"},
         "this system cannot run 64-bit Windows programs: install wine64"},
        {"a crash", {WineBitness::Win32, "wine", false, true, 0, "wine: Unhandled page fault\n"}, "it crashed"},
        {"an exit", {WineBitness::Win32, "wine", false, false, 5, ""}, "it ended with status 5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DescribeHelperEnd(c.end), c.expected);
    }
}

TEST(HelperFailureTest, TheFirstLinesOfStandardErrorMakeOneLine) {
    // Five lines give only the first four, and the trailing line feed adds no empty part.
    EXPECT_EQ(FirstErrorLines("one\ntwo\nthree\nfour\nfive\n"), "one | two | three | four");
    EXPECT_EQ(FirstErrorLines("only"), "only");
    EXPECT_EQ(FirstErrorLines(""), "");
}

} // namespace
} // namespace kestrelite
