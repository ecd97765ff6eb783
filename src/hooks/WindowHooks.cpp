/*
 * Keeps Desktop watches on other programs' windows and turns their messages into HookActions
 * calls. Each watch id is stored, in a member or in a map keyed by window, so the destructor can
 * unwatch all of them. A new-window notice is classified by the foreground window's title. A
 * wizard gets a button that is itself watched, an IM window is counted in values_.ImCount, and a
 * window titled for the player moves the player watch. Refresh requests go out only when the
 * matching uses_ flag equals 1.
 */
#include "hooks/WindowHooks.h"

#include <string>
#include <utility>

#include "platform/window/WindowApi.h"
#include "sources/PlayerProbe.h"

namespace kestrelite {
namespace {

bool Contains(const std::string& text, const char* part) {
    return text.find(part) != std::string::npos;
}

// The player's own play, pause, stop and fade-out stop commands.
bool IsPlayerStateCommand(std::uint64_t command) {
    return command == PlayerCommandPlay || command == PlayerCommandPause || command == PlayerCommandStop ||
           command == PlayerCommandFadeOutStop;
}

} // namespace

WindowHooks::WindowHooks(Desktop& desktop, const UsesFlags& uses, LiveValues& values, HookActions& actions)
    : desktop_(desktop), uses_(uses), values_(values), actions_(actions) {}

WindowHooks::~WindowHooks() {
    desktop_.Unwatch(newWindowWatch_);
    desktop_.Unwatch(playerWatch_);
    for (const auto& [window, watch] : imWatches_) {
        desktop_.Unwatch(watch);
    }
    for (const auto& [window, watch] : buttonWatches_) {
        desktop_.Unwatch(watch);
    }
}

void WindowHooks::Target(Desktop::WatchId& watch, WindowHandle window, std::vector<WindowMessage> messages,
                         void (WindowHooks::*handler)(WindowHandle, WindowMessage, std::uint64_t)) {
    // Retargeting always drops the old watch first, so a handler never receives two windows'
    // messages. A window of 0 leaves the id at 0.
    desktop_.Unwatch(watch);
    watch = 0;
    if (window != 0) {
        watch = desktop_.Watch(
            window, std::move(messages),
            [this, handler](WindowHandle w, WindowMessage m, std::uint64_t wParam) { (this->*handler)(w, m, wParam); });
    }
}

void WindowHooks::SetNewWindowTarget(WindowHandle window) {
    Target(newWindowWatch_, window, {WM_NEWWINDOW}, &WindowHooks::SubNewWinMessage);
}

void WindowHooks::SetPlayerTarget(WindowHandle window) {
    // playerTarget_ is set before watching, so SubNewWinMessage can tell a new player window from
    // the one already watched.
    playerTarget_ = window;
    Target(playerWatch_, window, {WM_SETTEXT, WM_CLOSE, WM_COMMAND}, &WindowHooks::SubWinAMPMessage);
}

void WindowHooks::SubNewWinMessage(WindowHandle, WindowMessage, std::uint64_t wParam) {
    // Only notices whose wParam is 0 are handled; any other notice is ignored.
    if (wParam != 0) {
        return;
    }
    // The new window is taken to be the foreground window, not one named in the message.
    const WindowHandle window = desktop_.GetForegroundWindow();
    const std::string title = GetWindowTitle(desktop_, window);
    if (title == "Wizard" || Contains(title, "Create a Profile - Searchable Directory")) {
        // The button is placed into the wizard window at 183,242 with size 75x23. Its watch is
        // kept under the button's handle so SubButtonMessage can erase it.
        const WindowHandle button = CreateButton(desktop_, "Kestrelite", window, 183, 242, 75, 23);
        buttonWatches_[button] = desktop_.Watch(
            button, {WM_DESTROY, WM_LBUTTONUP},
            [this](WindowHandle w, WindowMessage m, std::uint64_t wParam) { SubButtonMessage(w, m, wParam); });
        return;
    }
    // An IM window needs both the title and the class; a match on the title alone is not counted.
    if (Contains(title, "Instant Message") && Contains(GetWindowClass(desktop_, window), "AIM_IMessage")) {
        imWatches_[window] =
            desktop_.Watch(window, {WM_CLOSE}, [this](WindowHandle w, WindowMessage m, std::uint64_t wParam) {
                SubImMessage(w, m, wParam);
            });
        // Each IM window adds one to the count, and SubImMessage takes one off when that window
        // closes.
        ++values_.ImCount;
        if (uses_.UsesImCount == 1) {
            actions_.update();
        }
        return;
    }
    if (Contains(title, "Winamp")) {
        const WindowHandle player = desktop_.FindWindow(PlayerWindowClass);
        // Retargeting happens only for a found window that differs from the current target.
        // Repeated player titles therefore keep the existing watch and send no extra refresh.
        if (player != 0 && player != playerTarget_) {
            SetPlayerTarget(player);
            if (uses_.UsesPlayer == 1) {
                actions_.update();
            }
        }
    }
}

void WindowHooks::SubImMessage(WindowHandle window, WindowMessage, std::uint64_t) {
    // The count drops on every watched close message, whether or not the window is still in the
    // map.
    --values_.ImCount;
    if (const auto watch = imWatches_.find(window); watch != imWatches_.end()) {
        desktop_.Unwatch(watch->second);
        imWatches_.erase(watch);
    }
    if (uses_.UsesImCount == 1) {
        actions_.update();
    }
}

void WindowHooks::SubButtonMessage(WindowHandle window, WindowMessage message, std::uint64_t) {
    if (message == WM_DESTROY) {
        buttonWatches_.erase(window); // the desktop drops a destroyed window's watches itself
        actions_.CloseEditor(window);
        return;
    }
    actions_.ShowProfileMenu(window);
}

void WindowHooks::SubWinAMPMessage(WindowHandle window, WindowMessage message, std::uint64_t wParam) {
    // A caption change or one of the player's state commands leads to a comparison. WM_CLOSE
    // reaches PlayerClosing only while a profile shows the player.
    if (message == WM_SETTEXT || (message == WM_COMMAND && IsPlayerStateCommand(wParam))) {
        PlayerMayHaveChanged(window);
    } else if (message == WM_CLOSE && uses_.UsesPlayer == 1) {
        actions_.PlayerClosing();
    }
}

void WindowHooks::PlayerMayHaveChanged(WindowHandle window) {
    // Title and status are read from the window now, not taken from the message.
    PlayerReading player{window, GetPlayerTitle(desktop_, window), GetPlayerStatus(desktop_, window)};
    const bool changed =
        player.title != values_.Get(LiveValue::SongTitle) || player.status != values_.Get(LiveValue::PlayerStatus);
    if (changed && uses_.UsesPlayer == 1) {
        actions_.PlayerChanged(std::move(player));
    }
}

} // namespace kestrelite
