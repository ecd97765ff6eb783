// The Wine driver over a scripted stand-in for `wine` and its helper (fake_wine_helper), with the window hooks
// watching the desktop as the program's do.

#include "platform/wine/WineDriver.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <fstream>
#include <string>
#include <vector>

#include <QTimer>

#include <gtest/gtest.h>

#include "core/ControlTextLimit.h"
#include "hooks/WindowHooks.h"
#include "platform/window/WindowApi.h"
#include "support/EventLoop.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::WaitUntil;

// Stands in for the program's hook actions by recording what the hooks ask for. update and
// PlayerChanged both add to one counter, CloseEditor and ShowProfileMenu keep the button handles
// in call order, and ShowProfileMenu then calls onMenu, if a test set one, while the menu request
// is still in progress.
class RecordingActions : public HookActions {
public:
    void update() override { ++updates; }
    void PlayerChanged(PlayerReading) override { ++updates; }
    void PlayerClosing() override {}
    void CloseEditor(WindowHandle button) override { closedEditors.push_back(button); }
    void ShowProfileMenu(WindowHandle button) override {
        menus.push_back(button);
        if (onMenu) {
            onMenu(button);
        }
    }

    int updates = 0;
    std::vector<WindowHandle> closedEditors;
    std::vector<WindowHandle> menus;
    // Empty unless a test sets it; the wizard tests use it to read the mirrored controls at the
    // moment the menu is asked for, before later script lines can change them.
    std::function<void(WindowHandle)> onMenu;
};

// Times short enough for a test; the request limit stays generous unless a test is about it.
WineDriverTimes TestTimes() {
    // Only these four times are set here; requestLimit and the give-up settings keep
    // WineDriverTimes' own values unless a test overrides them, as the slow-helper and
    // keeps-failing tests do.
    WineDriverTimes times;
    times.firstRestart = 50;
    times.longestRestart = 400;
    times.firstScan = 300;
    times.stopWait = 2000;
    return times;
}

class WineDriverTest : public ::testing::Test {
protected:
    WineDriverTest() {
        test::EnsureApplication();
        // A registry file makes the folder count as a prefix, as the prefix tests show with
        // system.reg alone; the keeps-failing test removes and rewrites this file to make the
        // prefix vanish and come back.
        folder_.Write("prefix/system.reg", "WINE REGISTRY Version 2\n");
        // New windows are announced to the Program Manager window, which WatchAnnouncements
        // listens on.
        hooks_.SetNewWindowTarget(desktop_.ProgramManager());
        // Switches on the IM count, which the tests read back from values_.ImCount.
        uses_.UsesImCount = 1;
    }

    // The script with "\t" standing for a TAB.
    WineLaunch Script(std::string text) {
        // Each pass replaces the first two-character backslash-t with one TAB and searches again
        // from the start; this ends because a TAB holds no backslash. So the source text "say
        // hello\\t1" becomes "say hello", TAB, "1", while other pairs such as \\r\\n reach the
        // fake as written.
        for (std::size_t at; (at = text.find("\\t")) != std::string::npos;) {
            text.replace(at, 2, "\t");
        }
        // The fake stands in for wine and the written script takes the helper's place, so the
        // driver's command line ends with the script's path; folder_.Write returns that path.
        return WineLaunch{FAKE_WINE_HELPER, folder_.Path() / "prefix", folder_.Write("script", text)};
    }

    std::vector<std::string> Log() const {
        // The fake keeps its log beside the script; until one is written the stream fails and the
        // result is empty.
        std::ifstream log(folder_.File("script.log"));
        std::vector<std::string> lines;
        for (std::string line; std::getline(log, line);) {
            lines.push_back(line);
        }
        return lines;
    }

    bool LogHas(const std::string& line) const {
        const std::vector<std::string> lines = Log();
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // The fake logs one line starting "start " each time it is launched, so this counts launches;
    // rfind from position 0 matches only at the front.
    int Starts() const {
        int starts = 0;
        for (const std::string& line : Log()) {
            starts += line.rfind("start ", 0) == 0 ? 1 : 0;
        }
        return starts;
    }

    // The titles of the windows in the foreground each time a new window was announced.
    void WatchAnnouncements() {
        // The vector is shared, so the callback, which owns one pointer to it, and Announced,
        // which reads through announcements_, see the same list. Each WM_NEWWINDOW adds the
        // foreground window's title, showing which window was in front when each announcement
        // came. Announced reads this list, so call this first.
        auto titles = std::make_shared<std::vector<std::string>>();
        desktop_.Watch(desktop_.ProgramManager(), {WM_NEWWINDOW},
                       [this, titles](WindowHandle, WindowMessage, std::uint64_t) {
                           titles->push_back(GetWindowTitle(desktop_, desktop_.GetForegroundWindow()));
                       });
        announcements_ = titles;
    }
    std::vector<std::string> Announced() const { return *announcements_; }

    test::TemporaryFolder folder_;
    Desktop desktop_;
    UsesFlags uses_;
    LiveValues values_;
    RecordingActions actions_;
    // Declared after the four members it takes references to, since members are built in
    // declaration order.
    WindowHooks hooks_{desktop_, uses_, values_, actions_};
    std::shared_ptr<std::vector<std::string>> announcements_;
};

TEST_F(WineDriverTest, RunsTheHelperInThePrefixWithWinesFixmeLinesOff) {
    const WineLaunch launch = Script("say hello\\t1\n");
    WineDriver driver(desktop_, launch, TestTimes());
    driver.Start();
    ASSERT_TRUE(WaitUntil([&] { return Starts() == 1; }));
    const std::string start = Log().front();
    // Not "-all": Wine's hints (a missing wine32) say why a helper cannot run.
    const std::string expectedEnd = " " + (folder_.Path() / "prefix").string() + " fixme-all " + launch.helper.string();
    EXPECT_TRUE(start.ends_with(expectedEnd)) << start;
    EXPECT_TRUE(driver.Running());

    // End of input ends the helper: Stop needs no kill for it.
    driver.Stop();
    EXPECT_FALSE(driver.Running());
    EXPECT_EQ(Log().back(), "eof");
}

TEST_F(WineDriverTest, ImWindowsAreCountedWhenTheyHaveTheirTitleAndUncountedWhenGone) {
    WatchAnnouncements();
    // Each line tests a case. 100 is counted at once, and 200 has no title, so it waits for one.
    // Id 0, the id "abc" and the title with a bad escape are not taken. 400 is announced but,
    // having another class, not counted, and the gone line for the unknown 999 changes nothing.
    WineDriver driver(desktop_,
                      Script("say hello\\t1\n"
                             "say new\\t100\\t1\\tAIM_IMessage\\tBob - Instant Message\n"
                             "say new\\t200\\t0\\tAIM_IMessage\\t\n"
                             "say new\\t0\\t1\\tAIM_IMessage\\tNobody - Instant Message\n"
                             "say title\\tabc\\tBroken - Instant Message\n"
                             "say new\\t300\\t1\\tAIM_IMessage\\tBad \\q escape - Instant Message\n"
                             "say title\\t200\\tAnn - Instant Message\n"
                             "say title\\t200\\tAnn (away) - Instant Message\n"
                             "say new\\t400\\t0\\tAIM_IMessageX\\tBuddy List\n"
                             "say gone\\t100\n"
                             "say gone\\t999\n"),
                      TestTimes());
    driver.Start();
    // Waits for the last effects: three announcements, an IM window still on the desktop, and 100
    // unmapped once its gone line was read.
    ASSERT_TRUE(WaitUntil([&] {
        return Announced().size() == 3 && desktop_.FindWindow("AIM_IMessage") != 0 && driver.Mirror().LocalOf(100) == 0;
    }));
    EXPECT_EQ(Announced(), (std::vector<std::string>{"Bob - Instant Message", "Ann - Instant Message", "Buddy List"}));
    EXPECT_EQ(values_.ImCount, 1) << "Bob came and went, Ann came once she had her title";
    // Three updates, as many as the count's changes here: Bob in, Ann in, Bob out.
    EXPECT_EQ(actions_.updates, 3);
    // LocalOf maps a helper id to its window on this desktop and gives 0 for an id it does not
    // hold; RemoteOf maps back.
    const WindowHandle ann = driver.Mirror().LocalOf(200);
    // The second title line renames the existing window in place.
    EXPECT_EQ(desktop_.WindowText(ann), "Ann (away) - Instant Message");
    EXPECT_EQ(desktop_.WindowClass(ann), "AIM_IMessage");
    EXPECT_EQ(driver.Mirror().RemoteOf(ann), 200u);
}

TEST_F(WineDriverTest, TheWizardButtonIsPlacedClickedWrittenThroughAndClosed) {
    // The wizard's appearance makes the driver ask for its button (request 1), and the click makes
    // it ask for the tree under 300 (request 2). Two control writes follow as requests 3 and 4.
    // Tree children are listed as id, parent, a flag, then the four numbers the button request
    // carries, class and text; the button 301 comes back among them.
    WineDriver driver(
        desktop_,
        Script("say hello\\t1\n"
               "say new\\t300\\t1\\t#32770\\tCreate a Profile - Searchable Directory\n"
               "await button\n"
               "answer ok\\t{id}\\t301\n"
               "say clicked\\t301\n"
               "await tree\n"
               "answer child\\t{id}\\t310\\t300\\t0\\t0\\t0\\t400\\t300\\t#32770\\tCreate a Profile - More Info\n"
               "answer child\\t{id}\\t311\\t310\\t0\\t5\\t5\\t300\\t200\\tWndAte32Class\\tATE\n"
               "answer child\\t{id}\\t312\\t311\\t0\\t0\\t0\\t300\\t200\\tAte32Class\\t<b>hi</b>\\r\\nthere\n"
               "answer child\\t{id}\\t301\\t300\\t1\\t183\\t242\\t75\\t23\\tButton\\tKestrelite\n"
               "answer ok\\t{id}\n"
               "await settext\n"
               "answer ok\\t{id}\n"
               "await settext\n"
               "answer fail\\t{id}\\tthe window did not answer\n"
               "say destroyed\\t301\n"
               "say gone\\t300\n"),
        TestTimes());
    // What the editor would read when the menu comes: the chain of the wizard's controls.
    std::string textAtMenu;
    // Walks from the wizard to the page, the ATE frame and the Ate32Class control by class and
    // title, as an editor would; reading the text here proves the tree is mirrored and unescaped
    // before the menu is asked for.
    actions_.onMenu = [&](WindowHandle button) {
        const WindowHandle wizard = desktop_.GetParent(button);
        const WindowHandle page =
            desktop_.FindChildWindow(wizard, 0, std::string("#32770"), std::string("Create a Profile - More Info"));
        const WindowHandle ate = desktop_.FindChildWindow(page, 0, std::string("WndAte32Class"), std::string("ATE"));
        textAtMenu =
            GetControlText(desktop_, desktop_.FindChildWindow(ate, 0, std::string("Ate32Class"), std::nullopt));
    };
    driver.Start();
    ASSERT_TRUE(WaitUntil([&] { return actions_.menus.size() == 1; }));
    const WindowHandle wizard = driver.Mirror().LocalOf(300);
    const WindowHandle button = actions_.menus.front();
    EXPECT_EQ(desktop_.GetParent(button), wizard);
    EXPECT_EQ(driver.Mirror().RemoteOf(button), 301u);
    // The helper's \r\n escape arrives as a real CR LF.
    EXPECT_EQ(textAtMenu, "<b>hi</b>\r\nthere");
    EXPECT_EQ(desktop_.Children(wizard).size(), 2u) << "the page and the button; the button is not mirrored twice";
    const std::vector<std::string> log = Log();
    ASSERT_GE(log.size(), 3u);
    // Request lines are tab-separated: kind, request id, then fields. The button line carries the
    // wizard's remote id 300, the label, and the same position and size the tree later reports for
    // 301.
    EXPECT_EQ(log[1], "button\t1\t300\tKestrelite\t183\t242\t75\t23");
    EXPECT_EQ(log[2], "tree\t2\t300");

    // The editor's Apply writes into the mirrored control, and so into the wizard's; a failed write is logged.
    const WindowHandle control = driver.Mirror().LocalOf(312);
    SetControlText(desktop_, control, "<i>new</i>\r\n\tC:\\");
    ASSERT_TRUE(WaitUntil([&] { return LogHas("settext\t3\t312\t<i>new</i>\\r\\n\\tC:\\\\"); }));
    // This write is answered with fail. The test checks only that it was sent, and the wizard's
    // closing below goes on regardless.
    SetControlText(desktop_, control, "second");

    // The destroyed line for the button and the gone line for the wizard remove the wizard; that
    // closes the editor opened for that button and unmaps the wizard's controls.
    ASSERT_TRUE(WaitUntil([&] { return !desktop_.IsWindow(wizard); }));
    EXPECT_TRUE(LogHas("settext\t4\t312\tsecond"));
    EXPECT_EQ(actions_.closedEditors, (std::vector<WindowHandle>{button}));
    EXPECT_EQ(driver.Mirror().LocalOf(312), 0u) << "the wizard's controls went with it";
}

TEST_F(WineDriverTest, AClickWhoseTreeFailsStillShowsTheMenu) {
    WineDriver driver(desktop_,
                      Script("say hello\\t1\n"
                             "say new\\t300\\t1\\t#32770\\tWizard\n"
                             "await button\n"
                             "answer ok\\t{id}\\t301\n"
                             "say clicked\\t301\n"
                             "await tree\n"
                             "answer fail\\t{id}\\tno such window\n"),
                      TestTimes());
    driver.Start();
    ASSERT_TRUE(WaitUntil([&] { return actions_.menus.size() == 1; }));
    // With no tree the wizard's only child is the button, and the menu still opens for it.
    EXPECT_EQ(desktop_.Children(driver.Mirror().LocalOf(300)), (std::vector<WindowHandle>{actions_.menus.front()}));
}

// A second click mirrors the controls again in place: an editor opened after the first keeps its target, and the
// texts the helper reports are not written back to it.
TEST_F(WineDriverTest, AnotherClickRefreshesTheControlsInPlaceWithoutWritingThemBack) {
    WineDriver driver(desktop_,
                      Script("say hello\\t1\n"
                             "say new\\t300\\t1\\t#32770\\tWizard\n"
                             "await button\n"
                             "answer ok\\t{id}\\t301\n"
                             "say clicked\\t301\n"
                             "await tree\n"
                             "answer child\\t{id}\\t312\\t300\\t0\\t0\\t0\\t10\\t10\\tAte32Class\\tfirst\n"
                             "answer child\\t{id}\\t313\\t300\\t0\\t0\\t0\\t10\\t10\\tStatic\\tgoes\n"
                             "answer ok\\t{id}\n"
                             "say clicked\\t301\n"
                             "await tree\n"
                             "answer child\\t{id}\\t312\\t300\\t0\\t0\\t0\\t10\\t10\\tAte32Class\\tsecond\n"
                             "answer ok\\t{id}\n"),
                      TestTimes());
    std::vector<std::optional<std::string>> textsAtMenu;
    // Reads 312's text each time a menu opens, giving "first" after the first click and "second"
    // after the second.
    actions_.onMenu = [&](WindowHandle) { textsAtMenu.push_back(desktop_.WindowText(driver.Mirror().LocalOf(312))); };
    driver.Start();
    ASSERT_TRUE(WaitUntil([&] { return actions_.menus.size() == 1; }));
    // Held from the first click, so the later checks can compare handles across the refresh.
    const WindowHandle control = driver.Mirror().LocalOf(312);
    const WindowHandle goes = driver.Mirror().LocalOf(313);
    ASSERT_TRUE(WaitUntil([&] { return actions_.menus.size() == 2; }));
    EXPECT_EQ(textsAtMenu, (std::vector<std::optional<std::string>>{"first", "second"}));
    // The same handle after the refresh: the control is updated rather than replaced.
    EXPECT_EQ(driver.Mirror().LocalOf(312), control);
    EXPECT_FALSE(desktop_.IsWindow(goes)) << "a control the helper no longer reports goes";
    // Gives the driver time to send anything it would write back, so the settext check below would
    // see it.
    test::RunFor(100);
    for (const std::string& line : Log()) {
        EXPECT_FALSE(line.starts_with("settext")) << line;
    }
}

// A text the helper's line cannot carry is not sent (the helper would drop the line unread): the user is told the
// limit, and the next text that fits is written as usual.
TEST_F(WineDriverTest, AControlTextTooLongForTheLineIsRefusedWithANoticeThatSaysTheLimit) {
    WineDriver driver(desktop_,
                      Script("say hello\\t1\n"
                             "say new\\t300\\t1\\t#32770\\tWizard\n"
                             "await button\n"
                             "answer ok\\t{id}\\t301\n"
                             "say clicked\\t301\n"
                             "await tree\n"
                             "answer child\\t{id}\\t312\\t300\\t0\\t0\\t0\\t10\\t10\\tAte32Class\\tfirst\n"
                             "answer ok\\t{id}\n"
                             "await settext\n"
                             "answer ok\\t{id}\n"),
                      TestTimes());
    std::vector<std::string> notices;
    // Notice is a Qt signal; this collects its texts.
    QObject::connect(&driver, &WineDriver::Notice, [&](const QString& text) { notices.push_back(text.toStdString()); });
    driver.Start();
    ASSERT_TRUE(WaitUntil([&] { return actions_.menus.size() == 1; }));
    const WindowHandle control = driver.Mirror().LocalOf(312);
    ASSERT_NE(control, 0u);

    // One byte over MaxControlTextBytes. The notice is checked right after with no wait, so it is
    // emitted from inside this call.
    SetControlText(desktop_, control, std::string(MaxControlTextBytes + 1, 'x'));
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_NE(notices[0].find("at most 1048512 bytes (about 1 MiB)"), std::string::npos) << notices[0];
    SetControlText(desktop_, control, "fits");
    // Request id 3 follows button 1 and tree 2, so the refused text used no request id.
    ASSERT_TRUE(WaitUntil([&] { return LogHas("settext\t3\t312\tfits"); }));
    // The refused text was longer than the limit the notice names, so log lines all under 1000
    // characters show it never reached the fake.
    for (const std::string& line : Log()) {
        EXPECT_LT(line.size(), 1000u) << "only the text that fits was sent";
    }
}

// A tree answer lists at most MaxTreeChildren descendants; one that lists more fails instead of growing without end.
TEST_F(WineDriverTest, ATreeAnswerWithMoreThanAThousandChildrenFails) {
    // Runs at the limit and one past it with a fresh driver each time; the expected size and
    // reason show that MaxTreeChildren is 1000 here.
    for (const std::size_t count : {MaxTreeChildren, MaxTreeChildren + 1}) {
        SCOPED_TRACE(count);
        std::string script = "say hello\\t1\nawait tree\n";
        for (std::size_t child = 0; child < count; ++child) {
            // Child ids count up from 1000, all under 300. The driver never saw 300 as a window:
            // Send asks for its tree directly, without a click.
            script += "answer child\\t{id}\\t" + std::to_string(1000 + child) +
                      "\\t300\\t0\\t0\\t0\\t10\\t10\\tStatic\\tlabel\n";
        }
        script += "answer ok\\t{id}\n";
        WineDriver driver(desktop_, Script(script), TestTimes());
        driver.Start();
        std::optional<RequestAnswer> answer;
        // Send takes the request and a callback that gets the answer later; other tests show it is
        // not called from inside Send.
        driver.Send(TreeRequest{300}, [&](const RequestAnswer& a) { answer = a; });
        ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
        if (count == MaxTreeChildren) {
            EXPECT_TRUE(answer->ok) << answer->reason;
            EXPECT_EQ(answer->children.size(), 1000u);
        } else {
            EXPECT_FALSE(answer->ok);
            EXPECT_EQ(answer->reason, "more than 1000 child windows");
            EXPECT_TRUE(answer->children.empty());
        }
        // Stops this helper before the next pass builds another driver on a rewritten script.
        driver.Stop();
    }
}

TEST_F(WineDriverTest, ARestartedHelperKeepsTheWindowsStillThereAndClosesTheOthers) {
    WatchAnnouncements();
    // The script's first run shows Bob and Ann, waits for a title request, and exits with 3
    // instead of answering. The second run reports Bob again and Cy, but not Ann.
    WineDriver driver(desktop_,
                      Script("run 1\n"
                             "say hello\\t1\n"
                             "say new\\t100\\t1\\tAIM_IMessage\\tBob - Instant Message\n"
                             "say new\\t101\\t0\\tAIM_IMessage\\tAnn - Instant Message\n"
                             "await title\n"
                             "exit 3\n"
                             "run 2\n"
                             "say hello\\t1\n"
                             "say new\\t100\\t0\\tAIM_IMessage\\tBob - Instant Message\n"
                             "say new\\t102\\t1\\tAIM_IMessage\\tCy - Instant Message\n"),
                      TestTimes());
    std::vector<QString> notices;
    QObject::connect(&driver, &WineDriver::Notice, [&](const QString& text) { notices.push_back(text); });
    driver.Start();
    // Bob and Ann are both counted before the request is sent.
    ASSERT_TRUE(WaitUntil([&] { return values_.ImCount == 2; }));
    const WindowHandle bob = driver.Mirror().LocalOf(100);

    // The helper dies while a request waits: the request fails, the helper comes back.
    std::optional<RequestAnswer> answer;
    driver.Send(TitleRequest{101}, [&](const RequestAnswer& a) { answer = a; });
    ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->ok);
    // After the restart the count is 2 again (Bob and Cy), and Ann's window, no longer reported,
    // is closed.
    ASSERT_TRUE(WaitUntil([&] { return Starts() == 2 && values_.ImCount == 2 && driver.Mirror().LocalOf(101) == 0; }));
    // Bob is not announced a second time because his window was kept.
    EXPECT_EQ(Announced(),
              (std::vector<std::string>{"Bob - Instant Message", "Ann - Instant Message", "Cy - Instant Message"}));
    EXPECT_EQ(driver.Mirror().LocalOf(100), bob) << "Bob's window stayed as it was";
    // One notice, for the helper's unexpected stop.
    EXPECT_EQ(notices.size(), 1u);
}

TEST_F(WineDriverTest, AHelperThatNeverAnswersFailsTheRequestWithoutHoldingTheLoop) {
    WineDriverTimes times = TestTimes();
    // A limit of 300 makes the unanswered request fail quickly.
    times.requestLimit = 300;
    WineDriver driver(desktop_, Script("say hello\\t1\n"), times);
    driver.Start();
    ASSERT_TRUE(WaitUntil([&] { return Starts() == 1; }));
    int ticks = 0;
    // Ticks every 10 while the request waits; any tick shows the pending request did not block the
    // loop.
    QTimer ticker;
    QObject::connect(&ticker, &QTimer::timeout, [&] { ++ticks; });
    ticker.start(10);
    std::optional<RequestAnswer> answer;
    driver.Send(FindRequest{"AIM_IMessage", ""}, [&](const RequestAnswer& a) { answer = a; });
    EXPECT_FALSE(answer.has_value()) << "never answered from inside Send";
    ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(answer->reason, "the Wine helper did not answer in time");
    EXPECT_GT(ticks, 0) << "the event loop ran while the request waited";
    // The find request went out as id 1, with an empty second field.
    EXPECT_TRUE(LogHas("find\t1\tAIM_IMessage\t"));
    EXPECT_TRUE(driver.Running()) << "a slow helper is not restarted for it";
}

TEST_F(WineDriverTest, ARequestWithoutAHelperFailsLater) {
    // Start is never called, so there is no helper; the request still fails, later and through the
    // loop.
    WineDriver driver(desktop_, Script("say hello\\t1\n"), TestTimes());
    std::optional<RequestAnswer> answer;
    driver.Send(TitleRequest{5}, [&](const RequestAnswer& a) { answer = a; });
    EXPECT_FALSE(answer.has_value());
    ASSERT_TRUE(WaitUntil([&] { return answer.has_value(); }));
    EXPECT_FALSE(answer->ok);
    EXPECT_EQ(Starts(), 0);
}

TEST_F(WineDriverTest, AHelperThatIgnoresTheEndOfItsInputIsKilledAndReaped) {
    // After its hello the fake hangs, so closing its input does not end it.
    WineDriver driver(desktop_, Script("say hello\\t1\nhang\n"), TestTimes());
    driver.Start();
    ASSERT_TRUE(WaitUntil([&] { return Starts() == 1; }));
    const std::string start = Log().front();
    // The start line holds "start", the process id and the rest. substr(6) skips "start " and the
    // length stops at the next space, so "start 4242 /x" yields 4242.
    const pid_t pid = std::stoi(start.substr(6, start.find(' ', 6) - 6));
    driver.Stop();
    EXPECT_FALSE(driver.Running());
    // Reaped: not even a zombie is left under that id.
    EXPECT_EQ(::kill(pid, 0), -1);
    // kill with signal 0 only probes; ESRCH means no process at all under that id.
    EXPECT_EQ(errno, ESRCH);
}

TEST_F(WineDriverTest, AProgramThatCannotStartIsTriedAgainLater) {
    WineLaunch launch = Script("say hello\\t1\n");
    // A path where nothing exists, so launching fails.
    launch.wine = (folder_.Path() / "no-such-wine").string();
    WineDriver driver(desktop_, launch, TestTimes());
    int notices = 0;
    QObject::connect(&driver, &WineDriver::Notice, [&] { ++notices; });
    driver.Start();
    ASSERT_TRUE(WaitUntil([&] { return notices == 1; }));
    // Once it can be started, it is.
    std::filesystem::copy_file(FAKE_WINE_HELPER, launch.wine);
    ASSERT_TRUE(WaitUntil([&] { return Starts() == 1; }));
    EXPECT_EQ(notices, 1) << "the message comes the first time only";
}

TEST_F(WineDriverTest, TheHelperRunsOnlyWhileTheChooserNamesOneAndItsWindowsGoWithIt) {
    const WineLaunch launch = Script("say hello\\t1\n"
                                     "say new\\t100\\t1\\tAIM_IMessage\\tBob - Instant Message\n");
    // HelperNext holds either a WineWait, with a reason and a text, or a WineLaunch. The driver
    // takes the chooser as a function, and Look makes it ask again, as the steps below show.
    HelperNext next = WineWait{WineWaitReason::NoMessenger, "the messenger does not run"};
    WineDriver driver(
        desktop_, [&next] { return next; }, TestTimes());
    std::vector<QString> notices;
    QObject::connect(&driver, &WineDriver::Notice, [&](const QString& text) { notices.push_back(text); });
    driver.Start();
    // 100 of waiting with no start shows that the wait kept wine from running.
    test::RunFor(100);
    EXPECT_EQ(Starts(), 0) << "no messenger, no helper";

    next = launch;
    driver.Look();
    ASSERT_TRUE(WaitUntil([&] { return values_.ImCount == 1; }));

    // The messenger ended: its helper is asked to end, is not started again, and its windows are gone.
    next = WineWait{WineWaitReason::NoMessenger, "the messenger does not run"};
    driver.Look();
    ASSERT_TRUE(WaitUntil([&] { return !driver.Running() && LogHas("eof"); }));
    EXPECT_EQ(values_.ImCount, 0);
    EXPECT_EQ(desktop_.FindWindow("AIM_IMessage"), 0u);
    // 300 is well past firstRestart's 50, so a restart would have come by now if one were due.
    test::RunFor(300);
    EXPECT_EQ(Starts(), 1);
    EXPECT_TRUE(notices.empty()) << "an end that was asked for is no failure";
}

TEST_F(WineDriverTest, AVanishedPrefixIsWaitedForWithoutRunningWineAndUsedWhenItComesBack) {
    // The fake runs until the file "go" appears and then exits with 1, which lets the test pick
    // the moment of the failure.
    const WineLaunch launch = Script("say hello\\t1\nwaitfor " + folder_.File("go") + "\nexit 1\n");
    WineDriver driver(desktop_, launch, TestTimes());
    driver.Start();
    ASSERT_TRUE(WaitUntil([&] { return Starts() == 1; }));
    // Moves the prefix away while the helper still runs, then lets it fail.
    std::filesystem::rename(folder_.Path() / "prefix", folder_.Path() / "away");
    folder_.Write("go", "");
    // The helper fails and its restart comes; it runs no `wine` while the prefix is gone.
    ASSERT_TRUE(WaitUntil([&] { return !driver.Running(); }));
    // 600 is longer than longestRestart's 400, so a restart would have been due; Look also asks
    // again, and still there is no start.
    test::RunFor(600);
    driver.Look();
    EXPECT_EQ(Starts(), 1);
    EXPECT_FALSE(std::filesystem::exists(folder_.Path() / "prefix"));

    std::filesystem::rename(folder_.Path() / "away", folder_.Path() / "prefix");
    // With the prefix back, a Look is enough to start again.
    driver.Look();
    EXPECT_TRUE(WaitUntil([&] { return Starts() >= 2; }));
}

TEST_F(WineDriverTest, AHelperThatKeepsFailingIsToldWhyOnceThenGivenUpUntilThePrefixComesBack) {
    // The fake prints Wine's loader error and exits 1 on every run; the expected notices show the
    // driver turns that error into a hint about wine32.
    const WineLaunch launch = Script("complain wine: could not exec the wine loader: Exec format error\nexit 1\n");
    WineDriverTimes times = TestTimes();
    // Short delays and a give-up after four failures keep the loop quick.
    times.firstRestart = 20;
    times.longestRestart = 40;
    times.giveUpFailures = 4;
    times.giveUpAfter = 300;
    WineDriver driver(desktop_, launch, times);
    std::vector<std::string> notices;
    QObject::connect(&driver, &WineDriver::Notice, [&](const QString& text) { notices.push_back(text.toStdString()); });
    driver.Start();
    // Two notices: one at the first stop, one when the driver gives up.
    ASSERT_TRUE(WaitUntil([&] { return notices.size() == 2; }));
    EXPECT_EQ(notices[0], "The Wine helper stopped (this system cannot run 32-bit Windows programs: install wine32); "
                          "Kestrelite starts it again.");
    EXPECT_EQ(notices[1], "The Wine helper keeps stopping (this system cannot run 32-bit Windows programs: install "
                          "wine32); Kestrelite no longer starts it.");
    const int starts = Starts();
    EXPECT_GE(starts, 4);
    // Neither waiting nor a Look starts it again.
    test::RunFor(300);
    driver.Look();
    EXPECT_EQ(Starts(), starts) << "given up";

    // The first Look sees the prefix gone and the second sees it back; that return is what makes
    // the driver try again.
    std::filesystem::remove(folder_.Path() / "prefix/system.reg");
    driver.Look();
    folder_.Write("prefix/system.reg", "WINE REGISTRY Version 2\n");
    driver.Look();
    EXPECT_TRUE(WaitUntil([&] { return Starts() > starts; })) << "a prefix that came back is tried again";
}

} // namespace
} // namespace kestrelite
