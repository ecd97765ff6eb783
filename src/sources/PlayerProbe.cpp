/*
 * Asks the player's window for its state through the Desktop: finds it by class, cleans its
 * caption, and turns the answers to WM_USER messages into the status and length texts.
 */
#include "sources/PlayerProbe.h"

#include <cstdint>

#include "platform/window/WindowApi.h"
#include "sources/CleanTitle.h"
#include "sources/LengthText.h"

namespace kestrelite {

WindowHandle FindPlayer(const Desktop& desktop) {
    return desktop.FindWindow(PlayerWindowClass);
}

std::string GetPlayerTitle(const Desktop& desktop, WindowHandle window) {
    return CleanTitle(GetWindowTitle(desktop, window));
}

std::string GetPlayerStatus(Desktop& desktop, WindowHandle window) {
    switch (desktop.SendMessage(window, WM_USER, 0, PlayerAskPlayState)) {
    case 1:
        return "Playing";
    case 3:
        return "Paused";
    default:
        return "Stopped";
    }
}

std::string GetSongLength(Desktop& desktop, WindowHandle window) {
    // The answer is taken as seconds in 64 bits, so only a negative answer counts as having no
    // length.
    const std::int64_t seconds = desktop.SendMessage(window, WM_USER, 1, PlayerAskTrackLength);
    if (seconds < 0) {
        return {};
    }
    return LengthText(seconds);
}

} // namespace kestrelite
