#include "sources/PlayerProbe.h"

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <optional>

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
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        return std::nullopt;
    }
    // Read in chunks up to the cap rather than trusting a size taken beforehand: the player may be rewriting it.
    std::string bytes;
    char chunk[65536];
    while (in) {
        in.read(chunk, sizeof chunk);
        const std::streamsize got = in.gcount();
        if (got <= 0) {
            break;
        }
        if (bytes.size() + static_cast<std::size_t>(got) > MaxPlaylistBytes) {
            return std::nullopt;
        }
        bytes.append(chunk, static_cast<std::size_t>(got));
    }
    if (in.bad()) {
        return std::nullopt;
    }
    return bytes;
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
