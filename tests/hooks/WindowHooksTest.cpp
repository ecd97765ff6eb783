/*
 * Tests WindowHooks against a simulated Desktop, where windows, messages and clicks are driven by
 * hand. A window brought to the foreground sends a new-window notice to the program manager, and
 * the constructor points the hooks there. The hooks read and write LiveValues, consult UsesFlags
 * to decide whether a change matters, and report back through a RecordingActions that only counts
 * and records each call. The tests then inspect the values, the recorder and the windows the hooks
 * created to check instant message counting, the wizard button and tracking of the player's title
 * and play state.
 */
#include "hooks/WindowHooks.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "platform/window/WindowMessages.h"

namespace kestrelite {
namespace {

// Stands in for the program's reactions: each callback only counts or keeps its argument, so a
// test can assert how often and with what the hooks asked for a refresh, a menu or an editor to
// close.
class RecordingActions : public HookActions {
public:
    void update() override { ++updates; }
    void PlayerChanged(PlayerReading player) override { playerChanges.push_back(std::move(player)); }
    void PlayerClosing() override { ++closings; }
    void CloseEditor(WindowHandle button) override { closedEditors.push_back(button); }
    void ShowProfileMenu(WindowHandle button) override { menus.push_back(button); }

    int updates = 0;
    std::vector<PlayerReading> playerChanges; // the player as each refresh of a player change was handed it
    int closings = 0;
    std::vector<WindowHandle> closedEditors;
    std::vector<WindowHandle> menus;
};

class WindowHooksTest : public ::testing::Test {
protected:
    // Notices of new windows are sent to the program manager window, so without this target Open
    // would bring windows up without the hooks ever hearing of them.
    WindowHooksTest() { hooks.SetNewWindowTarget(desktop.ProgramManager()); }

    // A window that comes up in the foreground, as a new window of another program does.
    WindowHandle Open(const std::string& className, const std::string& title) {
        const WindowHandle window = desktop.AddWindow(className, title);
        desktop.BringUp(window);
        return window;
    }

    // A player window whose play-state answer the test sets through playState.
    WindowHandle AddPlayer(const std::string& caption) {
        const WindowHandle window = desktop.AddWindow(PlayerWindowClass, caption);
        // The lambda captures this, so setting playState later changes what the player answers
        // from then on; any message other than the play-state query gets 0.
        desktop.SetAnswerer(window, [this](WindowMessage message, std::uint64_t, std::int64_t lParam) {
            return message == WM_USER && lParam == PlayerAskPlayState ? playState : 0;
        });
        return window;
    }

    Desktop desktop;
    UsesFlags uses;
    LiveValues values;
    RecordingActions actions;
    // Members are built in declaration order, so the desktop, flags, values and recorder the hooks
    // hold references to exist before the hooks do.
    WindowHooks hooks{desktop, uses, values, actions};
    // Starts at 1, which the player test shows read as "Playing"; that test sets 3, which reads as
    // "Paused".
    std::int64_t playState = 1;
};

// The count follows the window whether or not it is shown: 1 while open, 0 after closing.
// Refreshes happen only with UsesImCount at 1, one for the opening and one for the closing, hence
// 2.
TEST_F(WindowHooksTest, IMWindowsAreCountedAndRefreshOnlyWhenAProfileShowsTheCount) {
    for (const std::int16_t usesImCount : {0, 1}) {
        SCOPED_TRACE(usesImCount);
        uses.UsesImCount = usesImCount;
        const int updatesBefore = actions.updates;
        const WindowHandle im = Open("AIM_IMessage", "Bob - Instant Message");
        EXPECT_EQ(values.ImCount, 1);
        desktop.CloseWindow(im);
        EXPECT_EQ(values.ImCount, 0);
        EXPECT_EQ(actions.updates - updatesBefore, usesImCount == 1 ? 2 : 0);
    }
}

TEST_F(WindowHooksTest, ClosingAWindowThatWasNeverCountedChangesNothing) {
    uses.UsesImCount = 1;
    // AddWindow without BringUp sends no new-window notice, so the hooks never counted this window
    // and must not count it down.
    const WindowHandle im = desktop.AddWindow("AIM_IMessage", "Bob - Instant Message"); // never came up
    desktop.CloseWindow(im);
    EXPECT_EQ(values.ImCount, 0);
    EXPECT_EQ(actions.updates, 0);
}

TEST_F(WindowHooksTest, NewWindowNoticesAreSortedByTitleAndClass) {
    struct Case {
        const char* className;
        const char* title;
        bool button;
        int imCount;
    };
    // A #32770 dialog gets the button only for the exact titles listed, so "Wizard 2" gets none.
    // For instant messages, only the first 12 characters of the class are compared, so
    // "AIM_IMessageWindow" counts while "AIM_IMess" does not, and the title must still be that of
    // an instant message.
    const Case cases[] = {
        {"#32770", "Wizard", true, 0},
        {"#32770", "Wizard 2", false, 0},
        {"#32770", "AIM - Create a Profile - Searchable Directory (2)", true, 0},
        {"AIM_IMessageWindow", "Ann - Instant Message", false, 1}, // only the first 12 characters count
        {"AIM_IMess", "Ann - Instant Message", false, 0},
        {"AIM_IMessage", "Ann - Chat", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title + std::string(" / ") + c.className);
        // Reset for each case so that each expected count stands alone and is not carried over
        // from the case before.
        values.ImCount = 0;
        const WindowHandle window = Open(c.className, c.title);
        const auto children = desktop.Children(window);
        ASSERT_EQ(children.size(), c.button ? 1u : 0u);
        if (c.button) {
            EXPECT_EQ(desktop.WindowClass(children[0]), "BUTTON");
            EXPECT_EQ(desktop.WindowText(children[0]), "Kestrelite");
            // The button's place is fixed: 183,242 with a size of 75 by 23 in every dialog that
            // gets one.
            const WindowRect place = *desktop.WindowPlace(children[0]);
            EXPECT_EQ(place.x, 183);
            EXPECT_EQ(place.y, 242);
            EXPECT_EQ(place.width, 75);
            EXPECT_EQ(place.height, 23);
        }
        EXPECT_EQ(values.ImCount, c.imCount);
    }
}

TEST_F(WindowHooksTest, ANoticeWithANonZeroParameterIsIgnored) {
    const WindowHandle wizard = desktop.AddWindow("#32770", "Wizard");
    desktop.SetForegroundWindow(wizard);
    // The same notice as a window coming up, but with wParam 1: the hooks act only on a zero
    // parameter, so no button is added.
    desktop.SendMessage(desktop.ProgramManager(), WM_NEWWINDOW, 1, 0);
    EXPECT_TRUE(desktop.Children(wizard).empty());
}

TEST_F(WindowHooksTest, AnInstantMessageTitleOfAnotherClassThatNamesThePlayerTargetsThePlayer) {
    // The title names Winamp, so the window is taken for the player and not counted as an instant
    // message. A second window naming the same player changes neither the target nor the refresh
    // count.
    uses.UsesPlayer = 1;
    const WindowHandle player = AddPlayer("1. A - B - Winamp");
    Open("Other", "Instant Message - Winamp");
    EXPECT_EQ(hooks.PlayerTarget(), player);
    EXPECT_EQ(values.ImCount, 0);
    EXPECT_EQ(actions.updates, 1);
    Open("Other", "Winamp"); // the same player again: no new target, no refresh
    EXPECT_EQ(actions.updates, 1);
}

TEST_F(WindowHooksTest, TheWizardButtonShowsTheMenuWhenClickedAndClosesItsEditorWhenDestroyed) {
    const WindowHandle wizard = Open("#32770", "Wizard");
    const WindowHandle button = desktop.Children(wizard).at(0);
    // The button reports the handle of the button itself, not of the dialog, both for a click and
    // when its dialog is destroyed.
    desktop.Click(button);
    EXPECT_EQ(actions.menus, std::vector<WindowHandle>{button});
    desktop.DestroyWindow(wizard);
    EXPECT_EQ(actions.closedEditors, std::vector<WindowHandle>{button});
}

// The refresh is handed the title and status that the hook read, so that it need not ask the player again.
TEST_F(WindowHooksTest, PlayerChangesRefreshWithWhatTheHookReadOnlyWhenTitleOrStatusDiffer) {
    // Worked trace: "2. A - C - Winamp" yields the song "A - C". It differs from the stored "A -
    // B", so one reading is passed on with the status the player answered (playState 1,
    // "Playing"). Setting the same title again passes nothing on.
    uses.UsesPlayer = 1;
    const WindowHandle player = AddPlayer("1. A - B - Winamp");
    hooks.SetPlayerTarget(player);
    values.Set(LiveValue::SongTitle, "A - B");
    values.Set(LiveValue::PlayerStatus, "Playing");

    desktop.SetWindowText(player, "1. A - B - Winamp"); // same title, same status
    EXPECT_TRUE(actions.playerChanges.empty());
    desktop.SetWindowText(player, "2. A - C - Winamp");
    EXPECT_EQ(actions.playerChanges, (std::vector<PlayerReading>{{player, "A - C", "Playing"}}));

    values.Set(LiveValue::SongTitle, "A - C");
    // With the title brought up to date, only the status differs. The pause command makes the hook
    // ask again, and playState 3 reads as "Paused".
    playState = 3;
    desktop.SendMessage(player, WM_COMMAND, PlayerCommandPause, 0);
    // A command outside the play-state set makes the hook read nothing, so no third reading
    // appears.
    desktop.SendMessage(player, WM_COMMAND, 40048, 0); // not a play-state command
    EXPECT_EQ(actions.playerChanges,
              (std::vector<PlayerReading>{{player, "A - C", "Playing"}, {player, "A - C", "Paused"}}));

    // With no profile showing the player, a new title is not passed on. Player changes never go
    // through update, so the count stays 0 throughout.
    uses.UsesPlayer = 0;
    desktop.SetWindowText(player, "3. A - D - Winamp");
    EXPECT_EQ(actions.playerChanges.size(), 2u);
    EXPECT_EQ(actions.updates, 0);
}

TEST_F(WindowHooksTest, ThePlayerClosingStartsTheDeferredRefreshOnlyWhenAProfileShowsThePlayer) {
    for (const std::int16_t usesPlayer : {0, 1}) {
        SCOPED_TRACE(usesPlayer);
        uses.UsesPlayer = usesPlayer;
        // The count is taken before each pass so the loop's two cases are judged separately: 0
        // closings reported when UsesPlayer is 0, and 1 when it is 1.
        const int before = actions.closings;
        const WindowHandle player = AddPlayer("1. A - B - Winamp");
        hooks.SetPlayerTarget(player);
        desktop.CloseWindow(player);
        EXPECT_EQ(actions.closings - before, usesPlayer);
    }
}

} // namespace
} // namespace kestrelite
