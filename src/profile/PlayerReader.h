#pragma once

// What the profile engine asks of the media player probe.

#include <cstdint>
#include <string>

#include "core/LiveValues.h"

namespace kestrelite {

/// A top-level window of the desktop; 0 means no window (the window-system layer uses the same type).
using WindowHandle = std::uint32_t;

/// The player as one refresh reads it, once, to hand on to each step that needs it.
struct PlayerReading {
    WindowHandle window = 0; // 0: no player
    std::string title;       // the caption's song title, cleaned (see PlayerReader::GetPlayerTitle)
    std::string status;      // "Playing", "Paused" or "Stopped"

    bool operator==(const PlayerReading&) const = default;
};

/// Reads the media player's window and playing file. Implemented by the player probe; faked in tests.
class PlayerReader {
public:
    virtual ~PlayerReader() = default;
    /// The player's main window, or 0 when no player runs.
    virtual WindowHandle FindPlayer() = 0;
    /// "Playing", "Paused" or "Stopped" for the given player window.
    virtual std::string GetPlayerStatus(WindowHandle window) = 0;
    /// The song title shown in the player's caption, cleaned.
    virtual std::string GetPlayerTitle(WindowHandle window) = 0;
    /// The song's length as minutes, colon and two-digit seconds.
    virtual std::string GetSongLength(WindowHandle window) = 0;
    /// The full path of the file the player plays, or empty text (no player, or a track that is no local file).
    virtual std::string GetPlayingFile() = 0;
    /// Reads the file's tags, completed by the player's own tags of the track: sets the five ID3 values and
    /// SongLength in into. Runs on another thread than the other calls, so it touches nothing but the file, into
    /// and the player's tags as they were last cached.
    virtual void ReadSongTags(const std::string& path, LiveValues& into) = 0;
    /// Sets the five ID3 values and SongLength in into from the player's own tags of its track alone, without
    /// reading any file.
    virtual void ReadPlayerSongTags(LiveValues& into) = 0;
};

} // namespace kestrelite
