#include "sources/PlayerProbe.h"

#include <cstdint>
#include <filesystem>
#include <optional>

#include "platform/files/WholeFile.h"
#include "platform/registry/Registry.h"
#include "platform/window/WindowApi.h"
#include "sources/CleanTitle.h"
#include "sources/LengthText.h"
#include "sources/PlaylistEntry.h"

namespace kestrelite {
namespace {

// A playlist of a hundred thousand long paths stays well below this; anything larger is not the player's.
constexpr std::size_t MaxPlaylistBytes = 16 * 1024 * 1024;

std::optional<std::string> ReadPlaylist(const std::filesystem::path& file) {
    // Never waits on a named pipe or a device put in the playlist's place.
    FileRead read = ReadWholeFile(file, MaxPlaylistBytes);
    if (read.status != FileRead::Status::Read) {
        return std::nullopt;
    }
    return std::move(read.content);
}

} // namespace

WindowHandle FindPlayer(const Desktop& desktop) {
    return desktop.FindWindow(PlayerWindowClass);
}

std::string GetPlayerFolder() {
    return GetRegString(RegistryRoot::CurrentUser, "Software\\Winamp", "").value_or("");
}

std::string GetPlayingFile(Desktop& desktop) {
    // The question comes first: answering it is what makes the player write the file.
    const std::int64_t position = desktop.SendMessage(FindPlayer(desktop), WM_USER, 0, PlayerAskPlaylistPosition);
    const std::string folder = GetPlayerFolder();
    if (folder.empty()) {
        return {};
    }
    const std::optional<std::string> playlist = ReadPlaylist(std::filesystem::path(folder) / "winamp.m3u");
    if (!playlist) {
        return {};
    }
    return PlaylistEntry(*playlist, position);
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
    const std::int64_t seconds = desktop.SendMessage(window, WM_USER, 1, PlayerAskTrackLength);
    if (seconds < 0) {
        return {};
    }
    return LengthText(seconds);
}

} // namespace kestrelite
