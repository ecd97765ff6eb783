#pragma once

// A media player probe that answers from fields and records what was asked of it.

#include <functional>
#include <string>
#include <vector>

#include "core/LiveValues.h"
#include "profile/PlayerReader.h"

namespace kestrelite {

class FakePlayerReader : public PlayerReader {
public:
    WindowHandle FindPlayer() override { return window; }
    std::string GetPlayerStatus(WindowHandle) override { return status; }
    std::string GetPlayerTitle(WindowHandle) override { return title; }
    std::string GetSongLength(WindowHandle) override { return length; }
    std::string GetPlayingFile() override { return file; }
    void ReadSongTags(const std::string& path, LiveValues& into) override {
        if (beforeTagRead) {
            beforeTagRead();
        }
        tagReads.push_back(path);
        into.Set(LiveValue::Id3Title, "tag title");
        into.Set(LiveValue::SongLength, "9:59");
    }
    void ReadPlayerSongTags(LiveValues& into) override {
        into.Set(LiveValue::Id3Title, "player's title");
        into.Set(LiveValue::SongLength, length);
    }

    WindowHandle window = 0;
    std::string status = "Playing";
    std::string title = "Some Song";
    std::string length = "3:07";
    std::string file = "song.mp3";
    std::vector<std::string> tagReads;
    // Runs at the start of each tag read (which may be on another thread).
    std::function<void()> beforeTagRead;
};

} // namespace kestrelite
