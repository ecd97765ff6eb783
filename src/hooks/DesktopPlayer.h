#pragma once

// The profile engine's view of the media player: the player probe over the desktop, and the tag reader that
// fills the ID3 live values from the playing file's tags and, where they give nothing, from the player's own.

#include <functional>

#include "core/PlayerTags.h"
#include "platform/window/Desktop.h"
#include "profile/PlayerReader.h"

namespace kestrelite {

class DesktopPlayer : public PlayerReader {
public:
    /// desktop must outlive the reader. playerTags gives the player's tags of its current track, with the playing
    /// file's path; it is called on either thread, so it must answer from what it has without waiting.
    DesktopPlayer(Desktop& desktop, std::function<PlayerTags()> playerTags)
        : desktop_(desktop), playerTags_(std::move(playerTags)) {}

    WindowHandle FindPlayer() override;
    std::string GetPlayerStatus(WindowHandle window) override;
    std::string GetPlayerTitle(WindowHandle window) override;
    std::string GetSongLength(WindowHandle window) override;
    std::string GetPlayingFile() override;
    void ReadSongTags(const std::string& path, LiveValues& into) override;
    void ReadPlayerSongTags(LiveValues& into) override;

private:
    Desktop& desktop_;
    std::function<PlayerTags()> playerTags_;
};

} // namespace kestrelite
