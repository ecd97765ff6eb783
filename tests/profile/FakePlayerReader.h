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
    explicit FakePlayerReader(LiveValues& values) : values_(values) {}

    WindowHandle FindPlayer() override { return window; }
    std::string GetPlayerStatus(WindowHandle) override { return status; }
    std::string GetPlayerTitle(WindowHandle) override { return title; }
    std::string GetSongLength(WindowHandle) override { return length; }
    std::string GetPlayingFile() override { return file; }
    void ReadSongTags(const std::string& path) override {
        if (beforeTagRead) {
            beforeTagRead();
        }
        tagReads.push_back(path);
        values_.Set(LiveValue::Id3Title, "tag title");
        values_.Set(LiveValue::SongLength, "9:59");
    }

    WindowHandle window = 0;
    std::string status = "Playing";
    std::string title = "Some Song";
    std::string length = "3:07";
    std::string file = "song.mp3";
    std::vector<std::string> tagReads;
    // Runs at the start of each tag read (which may be on another thread).
    std::function<void()> beforeTagRead;

private:
    LiveValues& values_;
};

} // namespace kestrelite
