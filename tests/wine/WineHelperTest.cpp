// The Win32 helper through real Wine: a fake messenger opens windows in the session's prefix, the helper
// reports them and answers requests about them, and the fake tells from inside what the helper changed.

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "WineSession.h"

namespace kestrelite::test {
namespace {

// Once for each bitness: the helper, its DLL and the fake messenger all of that bitness.
class WineHelperTest : public ::testing::TestWithParam<std::string> {
protected:
    // Skips with the reason WhyWineCannotRun gives for this bitness; the variables set here pass
    // to every ChildProcess started later, so the fake and the helper share the session's prefix
    // and X display, with Wine's debug channels off.
    void SetUp() override {
        if (const std::string why = WhyWineCannotRun(GetParam()); !why.empty()) {
            GTEST_SKIP() << why;
        }
        // The display number comes from a file that the wine_session fixture left; empty means no
        // X server was started.
        const std::string display = WineSessionFile("display");
        ASSERT_FALSE(display.empty()) << "The wine_session fixture did not start an X server";
        ::setenv("WINEPREFIX", (WineSessionDir + "/prefix").c_str(), 1);
        ::setenv("DISPLAY", (":" + display).c_str(), 1);
        ::setenv("WINEDEBUG", "-all", 1);
    }

    // Static, as GetParam is, so the tests can start several programs; the one-minute wait for
    // "ready" is longer than the default limit of WaitForLine.
    static std::unique_ptr<ChildProcess> StartFake() {
        auto fake = std::make_unique<ChildProcess>(
            std::vector<std::string>{WineLoader(GetParam()), FakeMessengerExe(GetParam())});
        EXPECT_TRUE(fake->WaitForLine("ready", std::chrono::seconds(60))) << fake->Output();
        return fake;
    }

    static std::unique_ptr<ChildProcess> StartHelper() {
        auto helper =
            std::make_unique<ChildProcess>(std::vector<std::string>{WineLoader(GetParam()), WineHelperExe(GetParam())});
        // The whole first line must be "hello" and 1; the rfind from position 0 then checks that
        // nothing came out before it.
        EXPECT_TRUE(helper->WaitForLine("hello\t1", std::chrono::seconds(60))) << helper->Output();
        EXPECT_EQ(helper->Output().rfind("hello\t1\n", 0), 0u) << "hello is the first line";
        return helper;
    }

    /// Asks the fake to open a window; returns its handle.
    static std::string Open(ChildProcess& fake, const std::string& label, const std::string& kind,
                            const std::string& text = "") {
        // Fields are TAB-separated: verb, label, kind, text; an empty text still leaves its
        // trailing TAB.
        fake.WriteLine("open\t" + label + "\t" + kind + "\t" + text);
        // The reply's third field is the window's handle in decimal, which later patterns put into
        // the helper's lines.
        const auto opened = fake.WaitForLine("opened\t" + label + "\t[0-9]+");
        EXPECT_TRUE(opened) << fake.Output();
        // "none" on failure keeps the test running, and any later pattern built from it simply
        // finds no line.
        return opened ? Fields(*opened)[2] : "none";
    }

    /// Waits for a line of the process that matches; its fields, or none (with a failure) when none came.
    static std::vector<std::string> Expect(ChildProcess& process, const std::string& pattern) {
        // Each call takes the line it finds, so the same pattern waited for twice needs two such
        // lines.
        const auto line = process.WaitForLine(pattern);
        EXPECT_TRUE(line) << "no line matching \"" << pattern << "\" in:\n" << process.Output();
        // An empty list on failure: callers that index the fields check for empty first
        // (ASSERT_FALSE).
        return line ? Fields(*line) : std::vector<std::string>();
    }
};

TEST_P(WineHelperTest, TopLevelWindowsAreReportedWithTheirRealClassesAndTitles) {
    auto fake = StartFake();
    // The buddy list is opened before the helper starts, to test how windows that already exist
    // are reported.
    const std::string buddyList = Open(*fake, "buddy", "buddylist");
    auto helper = StartHelper();
    // Already open at the helper's start: reported as new all the same.
    Expect(*helper, "new\t" + buddyList + "\t[01]\tFakeBuddyList\tBuddy List");

    // Each Open waits for the fake's reply before the helper's line is awaited, so the handle is
    // known when the pattern is built.
    const std::string bob = Open(*fake, "bob", "im", "Bob");
    Expect(*helper, "new\t" + bob + "\t[01]\tAIM_IMessage\tBob - Instant Message");
    const std::string carol = Open(*fake, "carol", "im-late", "Carol");
    // "im-late" opens with an empty title that is set afterwards, so the first report ends with an
    // empty title and a title line follows once the fake says it retitled the window.
    Expect(*helper, "new\t" + carol + "\t[01]\tAIM_IMessage\t");
    Expect(*fake, "retitled\tcarol");
    Expect(*helper, "title\t" + carol + "\tCarol - Instant Message");
    // The decoy has a chat-like title under another class, and the next decoy a chat class with
    // another title: both are reported with their real class and title.
    const std::string decoyTitle = Open(*fake, "dave", "decoy-title", "Dave");
    Expect(*helper, "new\t" + decoyTitle + "\t[01]\tFakeChatDecoy\tDave - Instant Message");
    const std::string decoyClass = Open(*fake, "eve", "decoy-class", "Not a chat (Eve)");
    // The parentheses are escaped because every pattern is a regular expression matched against
    // the whole line.
    Expect(*helper, "new\t" + decoyClass + "\t[01]\tAIM_IMessage\tNot a chat \\(Eve\\)");
    // The title is sent with a backslash and a t; the helper's line must hold a backslash followed
    // by t there, and the doubled backslashes in the pattern are only regex escaping.
    fake->WriteLine("title\tbuddy\tBuddy List\\tnow with a TAB");
    Expect(*helper, "title\t" + buddyList + "\tBuddy List\\\\tnow with a TAB");

    fake->WriteLine("close\tbob");
    Expect(*helper, "gone\t" + bob);
    fake->WriteLine("close\tdave");
    Expect(*helper, "gone\t" + decoyTitle);
    // Carol's window is still open, so there must be no gone line for it.
    EXPECT_FALSE(helper->HasLine("gone\t" + carol)) << helper->Output();
    // Bob's one new line was taken earlier by Expect, and HasLine sees only lines not taken, so
    // any match here would be a second new line for the same window.
    EXPECT_FALSE(helper->HasLine("new\t" + bob + "\t.*")) << "one new per window:\n" << helper->Output();

    // Closing the helper's input must end it with status 0.
    helper->CloseInput();
    EXPECT_EQ(helper->WaitForExit(), 0);
}

TEST_P(WineHelperTest, RequestsAreAnsweredInTheOrderTheyCame) {
    auto fake = StartFake();
    const std::string bob = Open(*fake, "bob", "im", "Bob");
    const std::string decoy = Open(*fake, "dave", "decoy-title", "Dave");
    auto helper = StartHelper();
    // Waits until the helper reported the decoy, the later of the two windows, before sending
    // requests.
    Expect(*helper, "new\t" + decoy + "\t.*");

    helper->WriteLine("title\t1\t" + bob);
    helper->WriteLine("class\t2\t" + decoy);
    helper->WriteLine("find\t3\tAIM_IMessage\tBob - Instant Message");
    helper->WriteLine("find\t4\tFakeChatDecoy\t");
    helper->WriteLine("find\t5\tAIM_IMessage\tNobody - Instant Message");
    // Requests 6 and 7 get no reply at all, which is why the expected list skips those ids.
    helper->WriteLine("hover\t6\t" + bob); // a verb from a later version: ignored
    helper->WriteLine("title\t7");         // too few fields: skipped
    // 12345678 is a handle that no window of the fake holds, so title, settext and tree on it are
    // expected to fail.
    helper->WriteLine("title\t8\t12345678");
    helper->WriteLine("settext\t9\t12345678\tx");
    helper->WriteLine("tree\t10\t12345678");
    helper->WriteLine("class\t11\t" + bob);
    // 11 is the last request sent; waiting for its reply makes sure the earlier replies are
    // already read, since LinesMatching does not wait.
    Expect(*helper, "ok\t11\t.*");

    const std::vector<std::string> expected = {
        "ok\t1\tBob - Instant Message",
        "ok\t2\tFakeChatDecoy",
        "ok\t3\t" + bob,
        "ok\t4\t" + decoy,
        "ok\t5\t0",
        "fail\t8\tno such window",
        "fail\t9\tno such window",
        "fail\t10\tno such window",
        "ok\t11\tAIM_IMessage",
    };
    // LinesMatching includes the reply to 11 already taken above, and the list must match in
    // order, ids and text alike.
    EXPECT_EQ(helper->LinesMatching("(ok|fail)\t.*"), expected);
}

TEST_P(WineHelperTest, TheWizardsProfileTextIsReadAndWrittenThroughItsChildChain) {
    auto fake = StartFake();
    auto helper = StartHelper();
    const std::string wizard = Open(*fake, "wiz", "wizard", "<b>My profile</b>");
    // The wizard is opened after the helper started, so it is reported as a new window.
    Expect(*helper, "new\t" + wizard + "\t[01]\tFakeProfileWizard\tCreate a Profile - Searchable Directory");

    helper->WriteLine("tree\t1\t" + wizard);
    // A child line holds: request id, handle, parent handle, control id, x, y, width, height,
    // class and text; each deeper level is found by giving the handle field of the line above as
    // its parent.
    const auto page = Expect(*helper, "child\t1\t[0-9]+\t" + wizard + "\t0\t10\t10\t480\t220\t#32770\t" +
                                          "Create a Profile - More Info");
    ASSERT_FALSE(page.empty());
    const auto frame = Expect(*helper, "child\t1\t[0-9]+\t" + page[2] + "\t0\t10\t40\t460\t160\tWndAte32Class\tATE");
    ASSERT_FALSE(frame.empty());
    const auto control =
        Expect(*helper, "child\t1\t[0-9]+\t" + frame[2] + "\t0\t0\t0\t460\t160\tAte32Class\t<b>My profile</b>");
    ASSERT_FALSE(control.empty());
    Expect(*helper, "ok\t1");
    // The tree of the wizard gives exactly three child lines, the whole chain from the page down
    // to the text control.
    EXPECT_EQ(helper->LinesMatching("child\t1\t.*").size(), 3u) << helper->Output();

    // Through an ANSI control: the text comes back in the messenger's code page, é included.
    helper->WriteLine("settext\t2\t" + control[2] + "\tCaf\xC3\xA9 <i>new</i>\\tafter a TAB");
    Expect(*helper, "ok\t2");
    fake->WriteLine("text\twiz");
    Expect(*fake, "text\twiz\tCaf\xC3\xA9 <i>new</i>\\\\tafter a TAB");
    // The text control has no children, so its tree gives only the ok reply.
    helper->WriteLine("tree\t3\t" + control[2]);
    Expect(*helper, "ok\t3");
    helper->WriteLine("tree\t4\t" + frame[2]);
    // The frame's tree now shows the control with the text just set.
    Expect(*helper, "child\t4\t" + control[2] + "\t" + frame[2] + "\t0\t0\t0\t460\t160\tAte32Class\tCaf\xC3\xA9 " +
                        "<i>new</i>\\\\tafter a TAB");
    Expect(*helper, "ok\t4");

    helper->CloseInput();
    EXPECT_EQ(helper->WaitForExit(), 0);
}

TEST_P(WineHelperTest, TheButtonIsPlacedInsideTheWizardAndReportsClicksAndItsEnd) {
    auto fake = StartFake();
    auto helper = StartHelper();
    const std::string wizard = Open(*fake, "wiz", "wizard", "profile");
    Expect(*helper, "new\t" + wizard + "\t.*");

    // The request gives the parent window, the button's text, x, y, width and height; the reply's
    // third field is the new button's handle, never 0 by the pattern.
    helper->WriteLine("button\t1\t" + wizard + "\tKestrelite\t183\t242\t75\t23");
    const auto placed = Expect(*helper, "ok\t1\t[1-9][0-9]*");
    ASSERT_FALSE(placed.empty());
    const std::string button = placed[2];

    // Seen from inside the messenger: a child BUTTON with id 1, child + visible + tab stop (0x50010000), the
    // default GUI font.
    fake->WriteLine("button\twiz");
    // The last two fields of the fake's line are used further on as the pointer position for
    // xdotool.
    const auto inside =
        Expect(*fake, "button\twiz\t" + button + "\t183\t242\t75\t23\tButton\tKestrelite\t1342242816\t1" +
                          "\t-?[0-9]+\t-?[0-9]+");
    helper->WriteLine("tree\t2\t" + wizard);
    // Here the tree shows the placed button as a child of the wizard with control id 1 and the
    // requested rectangle.
    Expect(*helper, "child\t2\t" + button + "\t" + wizard + "\t1\t183\t242\t75\t23\tButton\tKestrelite");
    Expect(*helper, "ok\t2");

    // The button keeps its normal behaviour: the wizard gets WM_COMMAND with id 1, and the helper hears of it.
    fake->WriteLine("click\twiz");
    Expect(*fake, "command\twiz\t1");
    Expect(*helper, "clicked\t" + button);

    // A real click on the X server, where the button is painted.
    if (!inside.empty() && std::system("command -v xdotool >/dev/null") == 0) {
        // timeout stops xdotool after 20 seconds, so a stuck pointer command cannot hang the test.
        const std::string click = "timeout 20 xdotool mousemove " + inside[11] + " " + inside[12] + " click 1";
        EXPECT_EQ(std::system(click.c_str()), 0);
        Expect(*fake, "command\twiz\t1");
        Expect(*helper, "clicked\t" + button);
    }

    fake->WriteLine("close\twiz");
    // Closing the wizard is expected to give a destroyed line for the button and a gone line for
    // the wizard.
    Expect(*helper, "destroyed\t" + button);
    Expect(*helper, "gone\t" + wizard);
    helper->CloseInput();
    EXPECT_EQ(helper->WaitForExit(), 0);
    // The button is reported destroyed exactly once, even after the helper's input closed.
    EXPECT_EQ(helper->LinesMatching("destroyed\t.*").size(), 1u) << helper->Output();
}

TEST_P(WineHelperTest, TheEndOfInputTakesThePlacedButtonsAwayAndEndsTheHelper) {
    auto fake = StartFake();
    // The "dialog" kind opens a window of the wizard's class titled "Wizard".
    const std::string dialog = Open(*fake, "dlg", "dialog", "profile");
    auto helper = StartHelper();
    Expect(*helper, "new\t" + dialog + "\t[01]\tFakeProfileWizard\tWizard");
    helper->WriteLine("button\t1\t" + dialog + "\tKestrelite\t183\t242\t75\t23");
    const auto placed = Expect(*helper, "ok\t1\t[1-9][0-9]*");
    ASSERT_FALSE(placed.empty());
    fake->WriteLine("button\tdlg");
    // Confirms that the button exists inside the fake before the helper's input is closed.
    Expect(*fake, "button\tdlg\t" + placed[2] + "\t.*");

    helper->CloseInput();
    Expect(*helper, "destroyed\t" + placed[2]);
    EXPECT_EQ(helper->WaitForExit(), 0);
    fake->WriteLine("button\tdlg");
    // After the helper ended, the fake finds no button in the dialog any more.
    Expect(*fake, "none\tdlg");
    // The wizard lives on without the button.
    fake->WriteLine("text\tdlg");
    Expect(*fake, "text\tdlg\tprofile");
}

TEST_P(WineHelperTest, AHelperStartedAfterAKilledOneHearsOfTheButtonsItPlaced) {
    auto fake = StartFake();
    const std::string wizard = Open(*fake, "wiz", "wizard", "profile");
    auto first = StartHelper();
    Expect(*first, "new\t" + wizard + "\t.*");
    first->WriteLine("button\t1\t" + wizard + "\tKestrelite\t183\t242\t75\t23");
    const auto placed = Expect(*first, "ok\t1\t[1-9][0-9]*");
    ASSERT_FALSE(placed.empty());
    // Killed without closing its input, so the first helper cannot take its button away.
    first->Kill();

    auto second = StartHelper();
    Expect(*second, "new\t" + wizard + "\t.*");
    fake->WriteLine("click\twiz");
    Expect(*fake, "command\twiz\t1");
    // The second helper hears the click of a button the first one placed, by the same handle.
    Expect(*second, "clicked\t" + placed[2]);
    fake->WriteLine("close\twiz");
    Expect(*second, "destroyed\t" + placed[2]);
    second->CloseInput();
    EXPECT_EQ(second->WaitForExit(), 0);
}

// One instance per entry of WineBitnesses, each named after its bitness string.
INSTANTIATE_TEST_SUITE_P(, WineHelperTest, ::testing::ValuesIn(WineBitnesses),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace kestrelite::test
