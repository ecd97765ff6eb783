#include "sources/SongTags.h"

#include "sources/ID3.h"

namespace kestrelite {

void ReadSongTags(const std::string& path, LiveValues& live) {
    ID3 tags;
    tags.ReadMP3(path);
    live.Set(LiveValue::Id3Album, std::move(tags.Album));
    live.Set(LiveValue::Id3Artist, std::move(tags.Artist));
    live.Set(LiveValue::Id3Comment, std::move(tags.Comment));
    live.Set(LiveValue::Id3Genre, std::move(tags.Genre));
    live.Set(LiveValue::SongLength, std::move(tags.Duration));
    live.Set(LiveValue::Id3Title, std::move(tags.Songname));
}

} // namespace kestrelite
