/*
 * Implements PlayerReader by passing desktop_ to the player probe's free functions of the same
 * names. The tag methods instead go through the playerTags_ callback, which gives both the playing
 * file's path and the player's own tags.
 */
#include "hooks/DesktopPlayer.h"

#include "sources/PlayerProbe.h"
#include "sources/SongTags.h"

namespace kestrelite {

WindowHandle DesktopPlayer::FindPlayer() {
    return kestrelite::FindPlayer(desktop_);
}

std::string DesktopPlayer::GetPlayerStatus(WindowHandle window) {
    return kestrelite::GetPlayerStatus(desktop_, window);
}

std::string DesktopPlayer::GetPlayerTitle(WindowHandle window) {
    return kestrelite::GetPlayerTitle(desktop_, window);
}

std::string DesktopPlayer::GetSongLength(WindowHandle window) {
    return kestrelite::GetSongLength(desktop_, window);
}

std::string DesktopPlayer::GetPlayingFile() {
    // The path comes from the player's tags, not from the window handle. The reader's window-based
    // methods never supply it.
    return playerTags_().trackPath;
}

void DesktopPlayer::ReadSongTags(const std::string& path, LiveValues& into) {
    // The player's tags go along with the file path, so they can fill what the file's own tags
    // leave empty.
    kestrelite::ReadSongTags(path, playerTags_(), into);
}

void DesktopPlayer::ReadPlayerSongTags(LiveValues& into) {
    // Nothing is taken from a file here: only the player's tags are combined and stored into the
    // live values.
    SetSongTags(CombineSongTags({}, playerTags_()), into);
}

} // namespace kestrelite
