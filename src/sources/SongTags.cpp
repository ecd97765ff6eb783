#include "sources/SongTags.h"

#include "sources/ID3.h"
#include "sources/LengthText.h"

namespace kestrelite {
namespace {

void Complete(std::string& value, const std::string& fallback) {
    if (value.empty()) {
        value = fallback;
    }
}

} // namespace

SongTagTexts CombineSongTags(SongTagTexts file, const PlayerTags& player) {
    Complete(file.title, player.title);
    Complete(file.artist, player.artist);
    Complete(file.album, player.album);
    Complete(file.comment, player.comment);
    Complete(file.genre, player.genre);
    Complete(file.length, LengthText(player.lengthSeconds));
    return file;
}

void ReadSongTags(const std::string& path, const PlayerTags& player, LiveValues& live) {
    ID3 tags;
    tags.ReadMP3(path);
    SongTagTexts file{std::move(tags.Songname), std::move(tags.Artist), std::move(tags.Album),
                      std::move(tags.Comment),  std::move(tags.Genre),  std::move(tags.Duration)};
    // The player may have gone on to another track since it named the file: its tags then tell of that one.
    SongTagTexts song = player.trackPath == path ? CombineSongTags(std::move(file), player) : std::move(file);
    SetSongTags(std::move(song), live);
}

void SetSongTags(SongTagTexts song, LiveValues& live) {
    live.Set(LiveValue::Id3Album, std::move(song.album));
    live.Set(LiveValue::Id3Artist, std::move(song.artist));
    live.Set(LiveValue::Id3Comment, std::move(song.comment));
    live.Set(LiveValue::Id3Genre, std::move(song.genre));
    live.Set(LiveValue::SongLength, std::move(song.length));
    live.Set(LiveValue::Id3Title, std::move(song.title));
}

} // namespace kestrelite
