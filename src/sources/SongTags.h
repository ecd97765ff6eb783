#pragma once

// The player values that come from the playing file's tags when the user chose to read them.

#include <string>

#include "core/LiveValues.h"

namespace kestrelite {

/// Reads the file's tags and duration (ID3::ReadMP3) and sets, in this order, Id3Album, Id3Artist,
/// Id3Comment, Id3Genre, SongLength and Id3Title. A missing or unreadable file empties all six.
void ReadSongTags(const std::string& path, LiveValues& live);

} // namespace kestrelite
