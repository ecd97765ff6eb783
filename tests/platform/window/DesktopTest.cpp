/*
 * Drives Desktop, an in-memory model of top-level and child windows, through its window-management
 * calls. Tests add windows, find them by class and text, bring them to the foreground, send
 * messages, and destroy or close them. Meanwhile Watch callbacks record which window heard which
 * message, in what order, and what the desktop looked like at that moment. SetAnswerer supplies a
 * window's reply to SendMessage, and watches run after it. Later tests check that callbacks may
 * call back into the desktop and that a second thread can read while the first changes windows.
 */
#include "platform/window/Desktop.h"

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

// One message as a watch callback saw it; the defaulted equality lets whole sequences be compared
// with EXPECT_EQ.
struct Seen {
    WindowHandle window;
    WindowMessage message;
    std::uint64_t wParam;
    bool operator==(const Seen&) const = default;
};

// A fresh desktop already holds the shell's Progman window and has no foreground window.
TEST(DesktopTest, NewDesktopHoldsOnlyTheProgramManager) {
    Desktop desktop;
    const WindowHandle progman = desktop.ProgramManager();
    EXPECT_NE(progman, 0u);
    EXPECT_EQ(desktop.FindWindow("Progman", std::string("Program Manager")), progman);
    EXPECT_EQ(desktop.WindowClass(progman), "Progman");
    EXPECT_EQ(desktop.WindowText(progman), "Program Manager");
    EXPECT_EQ(desktop.GetForegroundWindow(), 0u);
    // Searching the top level (parent 0) after Progman finds nothing, so Progman is the only
    // top-level window.
    EXPECT_EQ(desktop.FindChildWindow(0, progman, std::nullopt, std::nullopt), 0u);
}

// FindWindow compares class, and text when given, case-sensitively and in full, and returns the
// earliest added match: two windows share the Winamp class and a class-only search gives the
// first. Child windows are never searched.
TEST(DesktopTest, FindWindowMatchesTopLevelClassAndOptionalTextExactly) {
    Desktop desktop;
    const WindowHandle first = desktop.AddWindow("Winamp v1.x", "1. A - B - Winamp");
    const WindowHandle second = desktop.AddWindow("Winamp v1.x", "Winamp 2.91");
    const WindowHandle im = desktop.AddWindow("AIM_IMessage", "Bob - Instant Message");
    desktop.AddWindow("Child", "inside", im);

    struct Case {
        std::string className;
        std::optional<std::string> text;
        WindowHandle expected;
    };
    const std::vector<Case> cases = {
        {"Winamp v1.x", std::nullopt, first},
        {"Winamp v1.x", std::string("Winamp 2.91"), second},
        {"Winamp v1.x", std::string("winamp 2.91"), 0},
        {"winamp v1.x", std::nullopt, 0},
        {"Winamp", std::nullopt, 0},
        {"AIM_IMessage", std::string("Bob - Instant Message"), im},
        {"Child", std::nullopt, 0}, // children are not top-level windows
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.className + " / " + c.text.value_or("<any>"));
        EXPECT_EQ(desktop.FindWindow(c.className, c.text), c.expected);
    }
}

// FindChildWindow(parent, after, class, text) scans the parent's direct children in the order they
// were added, starting just past after, where 0 means from the start. A parent of 0 scans the
// top-level windows, and a parent that does not exist gives 0.
TEST(DesktopTest, FindChildWindowWalksDirectChildrenAfterTheGivenOne) {
    Desktop desktop;
    const WindowHandle wizard = desktop.AddWindow("#32770", "Wizard");
    const WindowHandle intro = desktop.AddWindow("#32770", "Create a Profile - Intro", wizard);
    const WindowHandle info = desktop.AddWindow("#32770", "Create a Profile - More Info", wizard);
    const WindowHandle ate = desktop.AddWindow("WndAte32Class", "ATE", info);
    const WindowHandle text = desktop.AddWindow("Ate32Class", "<b>hi</b>", ate);

    EXPECT_EQ(desktop.FindChildWindow(wizard, 0, std::string("#32770"), std::string("Create a Profile - More Info")),
              info);
    EXPECT_EQ(desktop.FindChildWindow(wizard, 0, std::string("#32770"), std::nullopt), intro);
    EXPECT_EQ(desktop.FindChildWindow(wizard, intro, std::string("#32770"), std::nullopt), info);
    // No matching child follows the last one, so the walk ends with 0.
    EXPECT_EQ(desktop.FindChildWindow(wizard, info, std::string("#32770"), std::nullopt), 0u);
    EXPECT_EQ(desktop.FindChildWindow(info, 0, std::string("WndAte32Class"), std::string("ATE")), ate);
    EXPECT_EQ(desktop.FindChildWindow(ate, 0, std::string("Ate32Class"), std::nullopt), text);
    // Grandchildren are not children.
    EXPECT_EQ(desktop.FindChildWindow(wizard, 0, std::string("Ate32Class"), std::nullopt), 0u);
    EXPECT_EQ(desktop.FindChildWindow(0, 0, std::string("#32770"), std::nullopt), wizard);
    EXPECT_EQ(desktop.FindChildWindow(0x7ffffff0, 0, std::nullopt, std::nullopt), 0u);

    EXPECT_EQ(desktop.GetParent(text), ate);
    EXPECT_EQ(desktop.GetParent(wizard), 0u);
    EXPECT_EQ(desktop.Children(wizard), (std::vector<WindowHandle>{intro, info}));
    // Adding under a parent that does not exist fails with handle 0 instead of making a top-level
    // window.
    EXPECT_EQ(desktop.AddWindow("Orphan", "", 0x7ffffff0), 0u);
}

// BringUp sets the foreground first and only then sends WM_NEWWINDOW with wParam 0 to Progman. So
// a listener that reads the foreground inside the notification sees the new window.
TEST(DesktopTest, BringUpMakesTheWindowForegroundBeforeTellingTheProgramManager) {
    Desktop desktop;
    std::vector<Seen> seen;
    WindowHandle foregroundWhenTold = 0;
    desktop.Watch(desktop.ProgramManager(), {WM_NEWWINDOW}, [&](WindowHandle w, WindowMessage m, std::uint64_t wp) {
        seen.push_back({w, m, wp});
        foregroundWhenTold = desktop.GetForegroundWindow();
    });

    const WindowHandle im = desktop.AddWindow("AIM_IMessage", "Bob - Instant Message");
    EXPECT_TRUE(seen.empty()) << "adding alone announces nothing";
    desktop.BringUp(im);
    EXPECT_EQ(seen, (std::vector<Seen>{{desktop.ProgramManager(), WM_NEWWINDOW, 0}}));
    EXPECT_EQ(foregroundWhenTold, im);

    const WindowHandle child = desktop.AddWindow("Edit", "", im);
    // BringUp ignores children and unknown handles: no notification goes out and the foreground
    // stays im.
    desktop.BringUp(child);
    desktop.BringUp(0x7ffffff0);
    EXPECT_EQ(seen.size(), 1u) << "children and missing windows do not come up";
    EXPECT_EQ(desktop.GetForegroundWindow(), im);
}

// The answerer's return value is what SendMessage yields, and the answerer runs before the
// watches, which hear only the messages they listed. The expected order spells messages as
// numbers, relying on WM_USER being 1024, WM_COMMAND being 273 and WM_CLOSE + 1 being 17.
TEST(DesktopTest, WatchesHearListedMessagesAfterTheAnswererHandledThem) {
    Desktop desktop;
    const WindowHandle player = desktop.AddWindow("Winamp v1.x", "Winamp");
    std::vector<std::string> order;
    desktop.SetAnswerer(player, [&](WindowMessage m, std::uint64_t wp, std::int64_t lp) -> std::int64_t {
        order.push_back("answer " + std::to_string(m));
        return m == WM_USER && wp == 0 && lp == PlayerAskPlayState ? 3 : -7;
    });
    std::vector<Seen> seen;
    desktop.Watch(player, {WM_COMMAND, WM_USER}, [&](WindowHandle w, WindowMessage m, std::uint64_t wp) {
        order.push_back("watch " + std::to_string(m));
        seen.push_back({w, m, wp});
    });

    EXPECT_EQ(desktop.SendMessage(player, WM_USER, 0, PlayerAskPlayState), 3);
    EXPECT_EQ(desktop.SendMessage(player, WM_COMMAND, PlayerCommandStop, 0), -7);
    EXPECT_EQ(desktop.SendMessage(player, WM_CLOSE + 1, 0, 0), -7); // answered, but not watched
    EXPECT_EQ(order, (std::vector<std::string>{"answer 1024", "watch 1024", "answer 273", "watch 273", "answer 17"}));
    EXPECT_EQ(seen, (std::vector<Seen>{{player, WM_USER, 0}, {player, WM_COMMAND, PlayerCommandStop}}));

    // Clearing the answerer with an empty function makes later sends answer 0.
    desktop.SetAnswerer(player, {});
    EXPECT_EQ(desktop.SendMessage(player, WM_USER, 0, PlayerAskPlayState), 0) << "no answerer answers 0";
    EXPECT_EQ(desktop.SendMessage(0x7ffffff0, WM_USER, 0, PlayerAskPlayState), 0) << "missing window answers 0";
    // Watching a missing window returns watch id 0.
    EXPECT_EQ(desktop.Watch(0x7ffffff0, {WM_USER}, [](WindowHandle, WindowMessage, std::uint64_t) {}), 0u);
}

// The text is stored before WM_SETTEXT goes out, so the watch reads the new title. Setting text on
// a missing window returns false and tells no one.
TEST(DesktopTest, SetWindowTextIsInPlaceWhenTheWatchHearsIt) {
    Desktop desktop;
    const WindowHandle player = desktop.AddWindow("Winamp v1.x", "1. Old - Song - Winamp");
    std::vector<std::string> textsSeen;
    desktop.Watch(player, {WM_SETTEXT}, [&](WindowHandle w, WindowMessage, std::uint64_t) {
        textsSeen.push_back(desktop.WindowText(w).value_or("<gone>"));
    });
    EXPECT_TRUE(desktop.SetWindowText(player, "2. New - Song - Winamp"));
    EXPECT_EQ(textsSeen, (std::vector<std::string>{"2. New - Song - Winamp"}));
    EXPECT_FALSE(desktop.SetWindowText(0x7ffffff0, "x"));
}

// Destroying a parent sends WM_DESTROY to it and then to each child while both still exist. Only
// afterwards are they removed, and the foreground is cleared because it was the destroyed window.
TEST(DesktopTest, DestroyTellsParentThenChildrenWhileTheyExistThenRemovesThem) {
    Desktop desktop;
    const WindowHandle wizard = desktop.AddWindow("#32770", "Wizard");
    const WindowHandle button = desktop.CreateButton(wizard, "Kestrelite", {183, 242, 75, 23});
    desktop.BringUp(wizard);
    std::vector<Seen> seen;
    std::vector<bool> existedWhenTold;
    auto record = [&](WindowHandle w, WindowMessage m, std::uint64_t wp) {
        seen.push_back({w, m, wp});
        existedWhenTold.push_back(desktop.IsWindow(w));
    };
    desktop.Watch(wizard, {WM_DESTROY}, record);
    const Desktop::WatchId buttonWatch = desktop.Watch(button, {WM_DESTROY, WM_LBUTTONUP}, record);

    desktop.DestroyWindow(wizard);
    EXPECT_EQ(seen, (std::vector<Seen>{{wizard, WM_DESTROY, 0}, {button, WM_DESTROY, 0}}));
    EXPECT_EQ(existedWhenTold, (std::vector<bool>{true, true}));
    EXPECT_FALSE(desktop.IsWindow(wizard));
    EXPECT_FALSE(desktop.IsWindow(button));
    EXPECT_EQ(desktop.GetForegroundWindow(), 0u);
    EXPECT_EQ(desktop.FindWindow("#32770"), 0u);

    desktop.Unwatch(buttonWatch); // already gone with its window: ignored
    desktop.DestroyWindow(wizard);
    // Destroying an already removed window, or Progman, does nothing and sends no further
    // messages.
    desktop.DestroyWindow(desktop.ProgramManager());
    EXPECT_EQ(seen.size(), 2u);
    EXPECT_TRUE(desktop.IsWindow(desktop.ProgramManager())) << "the shell's window stays";
}

// CloseWindow sends WM_CLOSE and then destroys, so a watch hears WM_CLOSE and then WM_DESTROY
// before the window is gone.
TEST(DesktopTest, CloseRequestComesBeforeTheWindowIsDestroyed) {
    Desktop desktop;
    const WindowHandle im = desktop.AddWindow("AIM_IMessage", "Bob - Instant Message");
    std::vector<Seen> seen;
    desktop.Watch(im, {WM_CLOSE, WM_DESTROY}, [&](WindowHandle w, WindowMessage m, std::uint64_t wp) {
        seen.push_back({w, m, wp});
    });
    desktop.CloseWindow(im);
    EXPECT_EQ(seen, (std::vector<Seen>{{im, WM_CLOSE, 0}, {im, WM_DESTROY, 0}}));
    EXPECT_FALSE(desktop.IsWindow(im));
}

// CreateButton makes a BUTTON child with control id 1 at the given rectangle. Click sends
// WM_LBUTTONUP to the button and then WM_COMMAND to its parent, with wParam 1, the button's id.
TEST(DesktopTest, ButtonCarriesIdOneAndTellsItsParentOfAClick) {
    Desktop desktop;
    const WindowHandle wizard = desktop.AddWindow("#32770", "Wizard");
    const WindowHandle button = desktop.CreateButton(wizard, "Kestrelite", {183, 242, 75, 23});
    ASSERT_NE(button, 0u);
    EXPECT_EQ(desktop.WindowClass(button), "BUTTON");
    EXPECT_EQ(desktop.WindowText(button), "Kestrelite");
    EXPECT_EQ(desktop.ControlId(button), 1);
    EXPECT_EQ(desktop.GetParent(button), wizard);
    const WindowRect place = desktop.WindowPlace(button).value();
    EXPECT_EQ((std::vector<int>{place.x, place.y, place.width, place.height}), (std::vector<int>{183, 242, 75, 23}));

    std::vector<Seen> seen;
    auto record = [&](WindowHandle w, WindowMessage m, std::uint64_t wp) { seen.push_back({w, m, wp}); };
    desktop.Watch(button, {WM_LBUTTONUP}, record);
    desktop.Watch(wizard, {WM_COMMAND}, record);
    desktop.Click(button);
    EXPECT_EQ(seen, (std::vector<Seen>{{button, WM_LBUTTONUP, 0}, {wizard, WM_COMMAND, 1}}));

    // Unlike FindChildWindow, a parent of 0 does not mean the top level here: a button needs an
    // existing parent, so both calls fail with 0.
    EXPECT_EQ(desktop.CreateButton(0, "x", {}), 0u);
    EXPECT_EQ(desktop.CreateButton(0x7ffffff0, "x", {}), 0u);
}

// A driver learns of a button placed into a window it keeps in the desktop through the parent's
// WM_PARENTNOTIFY, which comes once the button exists.
TEST(DesktopTest, PlacingAButtonTellsTheParentAfterTheButtonExists) {
    Desktop desktop;
    const WindowHandle wizard = desktop.AddWindow("#32770", "Wizard");
    std::vector<Seen> seen;
    std::vector<WindowHandle> childrenWhenTold;
    desktop.Watch(wizard, {WM_PARENTNOTIFY}, [&](WindowHandle w, WindowMessage m, std::uint64_t wp) {
        seen.push_back({w, m, wp});
        childrenWhenTold = desktop.Children(w);
    });
    std::int64_t lParamSeen = 0;
    desktop.SetAnswerer(wizard, [&](WindowMessage m, std::uint64_t, std::int64_t lParam) {
        if (m == WM_PARENTNOTIFY) {
            lParamSeen = lParam;
        }
        return std::int64_t{0};
    });
    const WindowHandle button = desktop.CreateButton(wizard, "Kestrelite", {183, 242, 75, 23});
    // The wParam 0x10001 has 1 in each 16-bit half, the high half matching the button's control id
    // 1. The answerer receives the new button's handle as lParam.
    EXPECT_EQ(seen, (std::vector<Seen>{{wizard, WM_PARENTNOTIFY, 0x10001}}));
    EXPECT_EQ(childrenWhenTold, (std::vector<WindowHandle>{button}));
    EXPECT_EQ(lParamSeen, static_cast<std::int64_t>(button));

    // Windows added as children by a driver tell nobody.
    desktop.AddWindow("Ate32Class", "text", wizard);
    EXPECT_EQ(seen.size(), 1u);
}

// Callbacks may call back into the desktop during delivery: a notification hook creates a button,
// a watch ends another watch, and a watch destroys its own window.
TEST(DesktopTest, CallbacksMayUseTheDesktopAndEndWatches) {
    Desktop desktop;
    // The new-window hook places a button into the window that came up, from inside the notification.
    WindowHandle placed = 0;
    desktop.Watch(desktop.ProgramManager(), {WM_NEWWINDOW}, [&](WindowHandle, WindowMessage, std::uint64_t) {
        placed = desktop.CreateButton(desktop.GetForegroundWindow(), "Kestrelite", {183, 242, 75, 23});
    });
    const WindowHandle wizard = desktop.AddWindow("#32770", "Wizard");
    desktop.BringUp(wizard);
    EXPECT_EQ(desktop.GetParent(placed), wizard);

    // A watch that ends a later watch of the same message: the later one hears nothing.
    const WindowHandle im = desktop.AddWindow("AIM_IMessage", "x");
    int laterCalls = 0;
    Desktop::WatchId later = 0;
    // This earlier watch runs first and removes later before its turn, so delivery must skip
    // watches ended during the same send.
    desktop.Watch(im, {WM_CLOSE}, [&](WindowHandle, WindowMessage, std::uint64_t) { desktop.Unwatch(later); });
    later = desktop.Watch(im, {WM_CLOSE}, [&](WindowHandle, WindowMessage, std::uint64_t) { ++laterCalls; });
    desktop.SendMessage(im, WM_CLOSE, 0, 0);
    EXPECT_EQ(laterCalls, 0);

    // A watch that destroys its own window while hearing of it.
    desktop.Watch(im, {WM_USER}, [&](WindowHandle w, WindowMessage, std::uint64_t) { desktop.DestroyWindow(w); });
    desktop.SendMessage(im, WM_USER, 0, 0);
    EXPECT_FALSE(desktop.IsWindow(im));
}

// A reader thread keeps looking up the player, querying it and reading its text, while the main
// thread creates, answers, retitles and closes players. Every answer must be 0, when no player or
// no answerer was found, or 1, from the answerer set in the loop.
TEST(DesktopTest, SecondThreadReadsWhileTheFirstChangesWindows) {
    Desktop desktop;
    std::atomic<bool> done = false;
    std::atomic<int> badAnswers = 0;
    std::atomic<int> found = 0;
    // The worker's part: find the player and ask its play state, as the refresh does.
    std::thread reader([&] {
        // The loop is bounded both by a count and by done, which the main thread sets after its
        // 500 rounds.
        for (int i = 0; i < 200000 && !done; ++i) {
            const WindowHandle player = desktop.FindWindow(PlayerWindowClass);
            const std::int64_t state = desktop.SendMessage(player, WM_USER, 0, PlayerAskPlayState);
            if (player != 0) {
                ++found;
            }
            if (state != 0 && state != 1) {
                ++badAnswers;
            }
            // The result is dropped: the call only has to run against a window that may vanish
            // meanwhile.
            desktop.WindowText(player);
        }
    });
    for (int round = 0; round < 500; ++round) {
        const WindowHandle player = desktop.AddWindow(PlayerWindowClass, "Winamp");
        desktop.SetAnswerer(player, [](WindowMessage, std::uint64_t, std::int64_t) -> std::int64_t { return 1; });
        desktop.BringUp(player);
        desktop.SetWindowText(player, "1. A - B - Winamp");
        desktop.CloseWindow(player);
    }
    done = true;
    reader.join();
    EXPECT_EQ(badAnswers, 0);
    // Each round's CloseWindow removes its player, so none remains at the end.
    EXPECT_EQ(desktop.FindWindow(PlayerWindowClass), 0u);
}

} // namespace
} // namespace kestrelite
