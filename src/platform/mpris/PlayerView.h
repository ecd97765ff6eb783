#pragma once

// What the player's window shows and answers for one MPRIS player: worked out from its PlaybackStatus and
// Metadata properties.

#include <cstdint>
#include <string>

#include <QString>
#include <QVariantMap>

#include "core/PlayerTags.h"

namespace kestrelite {

struct PlayerView {
    std::string caption = "Winamp";    // "N. Artist - Title - Winamp"; "Winamp" without a track
    std::int64_t playState = 0;        // the play-state answer: 1 playing, 3 paused, 0 stopped
    std::int64_t lengthSeconds = -1;   // the track-length answer: whole seconds, -1 when unknown
    std::string songName;              // "Artist - Title", as the caption shows it
    std::int64_t playlistPosition = 0; // the playlist-position answer; the caption's number is this + 1

    bool operator==(const PlayerView&) const = default;
};

/// The view of a player with the given PlaybackStatus ("Playing", "Paused", anything else is stopped) and
/// Metadata (xesam:artist, xesam:title, xesam:url, mpris:length in microseconds; any may be missing or of an
/// unexpected type, which counts as missing). MPRIS gives no playlist position, so the track is placed at the
/// first position whose caption number N gives an "N. " that the song's text does not hold: the title cleaning
/// removes every "N. " from the caption, and so returns the song whole. Text is UTF-8.
PlayerView ViewOfPlayer(const QString& playbackStatus, const QVariantMap& metadata);

/// The tags of a player's Metadata, for the values a file's own tags do not give: xesam:title, xesam:artist
/// (several joined by ", "), xesam:album, xesam:genre (the first of several, as the file's own genre field counts
/// its first), xesam:comment (several joined by a blank), mpris:length as whole seconds and the local path of
/// xesam:url, each read as ViewOfPlayer reads it. A missing value is empty.
PlayerTags TagsOfPlayer(const QVariantMap& metadata);

/// A dictionary of properties (a{sv}) as a map: a value the bus delivered arrives as a QDBusArgument and is
/// demarshalled; a plain map stays as it is; anything else gives an empty map.
QVariantMap PropertyMap(const QVariant& value);

} // namespace kestrelite
