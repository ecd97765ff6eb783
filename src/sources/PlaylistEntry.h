#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelite {

/// The entry at a 0-based position of a playlist file's bytes ("winamp.m3u"). The bytes are split at every
/// CR LF; lines starting with "#" are comments and do not count; every other line, an empty one too (so the
/// empty piece after a final CR LF), is one entry. Gives the line unchanged, or empty text when the position
/// is negative or past the last entry. Never fails.
std::string PlaylistEntry(std::string_view playlist, std::int64_t position);

} // namespace kestrelite
