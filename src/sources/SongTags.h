#pragma once

// The player values that come from the playing file's tags when the user chose to read them, completed by what
// the player itself tells of the track.

#include <string>

#include "core/LiveValues.h"
#include "core/PlayerTags.h"

namespace kestrelite {

/// The six values the tags give: %wt, %war, %wal, %wc, %wg and %wl.
struct SongTagTexts {
    std::string title;
    std::string artist;
    std::string album;
    std::string comment;
    std::string genre;
    std::string length; // as LengthText

    bool operator==(const SongTagTexts&) const = default;
};

/// The file's values, each empty one taken from the player's tags (the length from its seconds, as LengthText):
/// the file's tag wins where it has the value.
SongTagTexts CombineSongTags(SongTagTexts file, const PlayerTags& player);

/// Sets, in this order, Id3Album, Id3Artist, Id3Comment, Id3Genre, SongLength and Id3Title.
void SetSongTags(SongTagTexts song, LiveValues& live);

/// Reads the file's tags and duration (ID3::ReadMP3), completes them from the player's tags when these describe
/// the same file (their path is path), and sets, in this order, Id3Album, Id3Artist, Id3Comment, Id3Genre,
/// SongLength and Id3Title. A missing or unreadable file gives only what the player's tags give.
void ReadSongTags(const std::string& path, const PlayerTags& player, LiveValues& live);

} // namespace kestrelite
