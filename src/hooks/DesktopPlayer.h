#pragma once

// The profile engine's view of the media player: the player probe over the desktop, and the tag reader that
// fills the ID3 live values.

#include "core/LiveValues.h"
#include "platform/window/Desktop.h"
#include "profile/PlayerReader.h"

namespace kestrelite {

class DesktopPlayer : public PlayerReader {
public:
    /// desktop and values must outlive the reader.
    DesktopPlayer(Desktop& desktop, LiveValues& values) : desktop_(desktop), values_(values) {}

    WindowHandle FindPlayer() override;
    std::string GetPlayerStatus(WindowHandle window) override;
    std::string GetPlayerTitle(WindowHandle window) override;
    std::string GetSongLength(WindowHandle window) override;
    std::string GetPlayingFile() override;
    void ReadSongTags(const std::string& path) override;

private:
    Desktop& desktop_;
    LiveValues& values_;
};

} // namespace kestrelite
