#pragma once

// The watches on other programs' windows: new top-level windows (through the Program Manager window), the
// messenger's IM windows, the buttons placed into its profile wizard, and the media player's main window.
// What they notice ends in a profile refresh, the HTML editor being closed, or the wizard button's menu.

#include <cstdint>
#include <map>

#include "core/LiveValues.h"
#include "platform/window/Desktop.h"
#include "profile/PlayerReader.h"
#include "profile/UsesFlags.h"

namespace kestrelite {

/// What the hooks ask of the main object.
class HookActions {
public:
    virtual ~HookActions() = default;
    /// A value a profile may show has changed: refresh.
    virtual void update() = 0;
    /// The player's title or status differs from the live values while a profile shows the player: refresh with
    /// the player as the hook read it.
    virtual void PlayerChanged(PlayerReading player) = 0;
    /// The player is being closed while some profile shows it: ValuesReady = 1 and start the win timer.
    virtual void PlayerClosing() = 0;
    /// The wizard button is being destroyed: close its HTML editor.
    virtual void CloseEditor(WindowHandle button) = 0;
    /// The wizard button was clicked: remember it and show the editors' menu.
    virtual void ShowProfileMenu(WindowHandle button) = 0;
};

class WindowHooks {
public:
    /// The hooks start watching nothing; all references must outlive them.
    WindowHooks(Desktop& desktop, const UsesFlags& uses, LiveValues& values, HookActions& actions);
    ~WindowHooks();
    WindowHooks(const WindowHooks&) = delete;
    WindowHooks& operator=(const WindowHooks&) = delete;

    /// SubNewWin's target: the Program Manager window, told of each new top-level window (0 watches nothing).
    void SetNewWindowTarget(WindowHandle window);
    /// SubWinAMP's target: the player's main window (0 watches nothing).
    void SetPlayerTarget(WindowHandle window);
    WindowHandle PlayerTarget() const { return playerTarget_; }

    /// The handlers of the four watches, called after the window has handled the message.
    void SubNewWinMessage(WindowHandle window, WindowMessage message, std::uint64_t wParam);
    void SubImMessage(WindowHandle window, WindowMessage message, std::uint64_t wParam);
    void SubButtonMessage(WindowHandle window, WindowMessage message, std::uint64_t wParam);
    void SubWinAMPMessage(WindowHandle window, WindowMessage message, std::uint64_t wParam);

private:
    void Target(Desktop::WatchId& watch, WindowHandle window, std::vector<WindowMessage> messages,
                void (WindowHooks::*handler)(WindowHandle, WindowMessage, std::uint64_t));
    void PlayerMayHaveChanged(WindowHandle window);

    Desktop& desktop_;
    const UsesFlags& uses_;
    LiveValues& values_;
    HookActions& actions_;
    WindowHandle playerTarget_ = 0;
    Desktop::WatchId newWindowWatch_ = 0;
    Desktop::WatchId playerWatch_ = 0;
    std::map<WindowHandle, Desktop::WatchId> imWatches_;
    std::map<WindowHandle, Desktop::WatchId> buttonWatches_;
};

} // namespace kestrelite
