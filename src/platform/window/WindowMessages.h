#pragma once

// The window message numbers that the program sends, answers or watches for. They keep the numbers and
// names that the media player and the messenger use, so the hooks read like the messages they handle.

#include <cstdint>

namespace kestrelite {

using WindowMessage = std::uint32_t;

constexpr WindowMessage WM_CREATE = 1;
constexpr WindowMessage WM_DESTROY = 2;
constexpr WindowMessage WM_SETTEXT = 12;
constexpr WindowMessage WM_GETTEXT = 13;
constexpr WindowMessage WM_CLOSE = 16;
constexpr WindowMessage WM_SETFONT = 48;
constexpr WindowMessage WM_COMMAND = 273;
constexpr WindowMessage WM_LBUTTONUP = 514;
/// Tells a parent of a child created in it: WM_CREATE in wParam's low word, the child's control id above it.
constexpr WindowMessage WM_PARENTNOTIFY = 528;
constexpr WindowMessage WM_USER = 1024;

/// Sent to the Program Manager window with wParam 0 when a new top-level window has come up.
constexpr WindowMessage WM_NEWWINDOW = WM_USER + 26;

/// The player's questions, all sent as WM_USER: the lParam names the question.
constexpr std::int64_t PlayerAskPlaylistPosition = 120; // wParam 0; answer: 0-based position
constexpr std::int64_t PlayerAskPlayState = 104;        // wParam 0; answer: 1 playing, 3 paused, other stopped
constexpr std::int64_t PlayerAskTrackLength = 105;      // wParam 1; answer: seconds, -1 when none

/// The player's commands, reported as WM_COMMAND with the identifier in wParam.
constexpr std::uint64_t PlayerCommandPlay = 40045;
constexpr std::uint64_t PlayerCommandPause = 40046;
constexpr std::uint64_t PlayerCommandStop = 40047;
constexpr std::uint64_t PlayerCommandFadeOutStop = 40147;

/// The class of the player's main window.
constexpr const char* PlayerWindowClass = "Winamp v1.x";

} // namespace kestrelite
