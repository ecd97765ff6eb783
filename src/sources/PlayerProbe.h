#pragma once

// The program's link to the media player's window: finds it, asks it the play state and the track length by
// window message and reads its caption. (The playing file's path comes with the player's tags, not through the
// window.) Every function is stateless and ends with the text it has: no failure is reported.

#include <string>

#include "platform/window/Desktop.h"

namespace kestrelite {

/// The top-level window of class "Winamp v1.x", whatever its caption; 0 when the player is not running.
/// Safe on the worker thread.
WindowHandle FindPlayer(const Desktop& desktop);

/// The window's caption (at most 254 characters) passed through CleanTitle; empty for a missing window.
std::string GetPlayerTitle(const Desktop& desktop, WindowHandle window);

/// "Playing" for the play-state answer 1, "Paused" for 3, "Stopped" for any other (also for a missing
/// window). Safe on the worker thread.
std::string GetPlayerStatus(Desktop& desktop, WindowHandle window);

/// The track length as LengthText ("3:07"); empty when the player has no track length (any negative answer).
/// Lengths above 32767 seconds show their real length.
std::string GetSongLength(Desktop& desktop, WindowHandle window);

} // namespace kestrelite
