#pragma once

// The program's link to the media player: finds its main window, asks it the play state, the track length
// and the playlist position by window message, reads its caption, and finds the playing file through the
// playlist file that the player writes on request. Every function is stateless and ends with the text it
// has: no failure is reported.

#include <string>

#include "platform/window/Desktop.h"

namespace kestrelite {

/// The top-level window of class "Winamp v1.x", whatever its caption; 0 when the player is not running.
/// Safe on the worker thread.
WindowHandle FindPlayer(const Desktop& desktop);

/// The player's folder: the default value of "Software\Winamp" under the current user; empty when missing.
std::string GetPlayerFolder();

/// The path of the playing file: asks the player found on the desktop for its playlist position, which also
/// makes it write "winamp.m3u" into its folder, and gives that entry of the file. Empty when there is no
/// player folder, the file is missing, unreadable or larger than 16 MiB, or the position names no entry.
std::string GetPlayingFile(Desktop& desktop);

/// The window's caption (at most 254 characters) passed through CleanTitle; empty for a missing window.
std::string GetPlayerTitle(const Desktop& desktop, WindowHandle window);

/// "Playing" for the play-state answer 1, "Paused" for 3, "Stopped" for any other (also for a missing
/// window). Safe on the worker thread.
std::string GetPlayerStatus(Desktop& desktop, WindowHandle window);

/// The track length as LengthText ("3:07"); empty when the player has no track length (any negative answer).
/// Lengths above 32767 seconds show their real length.
std::string GetSongLength(Desktop& desktop, WindowHandle window);

} // namespace kestrelite
