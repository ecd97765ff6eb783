#pragma once

// What the media player itself tells of the track it plays (on Linux, its MPRIS metadata). The tag reader takes
// from here each value that the playing file's own tags do not give.

#include <cstdint>
#include <string>

namespace kestrelite {

// Every member has an initializer, so that a record may name only the tags it has (.title = "T").
struct PlayerTags {
    std::string trackPath{}; // the playing file's local path; empty for a track that is no file
    std::string title{};
    std::string artist{}; // several artists joined by ", "
    std::string album{};
    std::string genre{};             // the first of the player's genres
    std::string comment{};           // the player's comments joined by a blank
    std::int64_t lengthSeconds = -1; // whole seconds; -1 when the player does not know

    bool operator==(const PlayerTags&) const = default;
};

} // namespace kestrelite
