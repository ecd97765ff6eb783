// ReadMP3 on a file holding the input: tags at both ends and the MPEG frame header, read as far as they go. The
// results keep to what their fields can hold, and reading the same file twice gives the same values.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzFolder.h"
#include "sources/ID3.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

namespace {

bool OneOf(const std::string& value, std::initializer_list<std::string_view> allowed) {
    return std::find(allowed.begin(), allowed.end(), value) != allowed.end();
}

bool Digits(std::string_view text) {
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Minutes, ":" and two-digit seconds below 60.
bool LengthTextForm(const std::string& text) {
    const std::size_t colon = text.find(':');
    return colon != std::string::npos && Digits(std::string_view(text).substr(0, colon)) && text.size() - colon == 3 &&
           Digits(std::string_view(text).substr(colon + 1)) && text[colon + 1] < '6';
}

bool SameFields(const ID3& a, const ID3& b) {
    return a.Duration == b.Duration && a.Frequency == b.Frequency && a.Mode == b.Mode && a.MpegLayer == b.MpegLayer &&
           a.MpegVersion == b.MpegVersion && a.BitRate == b.BitRate && a.Songname == b.Songname &&
           a.Artist == b.Artist && a.Album == b.Album && a.Year == b.Year && a.Comment == b.Comment &&
           a.Genre == b.Genre && a.track == b.track && a.VBR == b.VBR;
}

// The audio facts: only an MPEG-1 Layer III header is accepted, and each value comes from its table.
void CheckMpeg(const ID3& tags) {
    Check(tags.MpegVersion.empty() == tags.MpegLayer.empty() && tags.Mode.empty() == tags.MpegLayer.empty());
    if (tags.MpegVersion.empty()) {
        Check(tags.Frequency.empty() && tags.BitRate.empty() && tags.Duration.empty() && !tags.VBR);
        return;
    }
    Check(tags.MpegVersion == "1" && tags.MpegLayer == "3");
    Check(OneOf(tags.Mode, {"stereo", "joint stereo", "dual channel", "single channel"}));
    Check(OneOf(tags.Frequency, {"", "44100", "48000", "32000"}));
    if (tags.Frequency.empty()) {
        Check(tags.BitRate.empty());
    }
    if (!tags.VBR) {
        Check(OneOf(tags.BitRate, {"", "0", "32", "40", "48", "56", "64", "80", "96", "112", "128", "160", "192", "224",
                                   "256", "320"}));
    } else {
        Check(tags.BitRate.empty() || Digits(tags.BitRate));
    }
    if (tags.BitRate.empty() || tags.BitRate == "0") {
        Check(tags.Duration.empty());
    } else {
        Check(LengthTextForm(tags.Duration));
    }
}

// A tag field is never longer than the longest field either tag version gives it: 30 bytes in version 1 (4 for
// the year), a frame's text of at most 254 bytes in version 2 (250 for a comment).
void CheckTags(const ID3& tags) {
    for (const std::string* field : {&tags.Songname, &tags.Artist, &tags.Album, &tags.Year, &tags.track}) {
        Check(field->size() <= 254);
    }
    Check(tags.Comment.size() <= 250);
    Check(tags.Comment.find('\0') == std::string::npos);
    Check(tags.Genre.size() <= 254);
    // A genre that is a plain number has become its name, which is never a number.
    Check(!Digits(tags.Genre));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto path = fuzz::Folder().Write("song.mp3", std::string_view(reinterpret_cast<const char*>(data), size));
    ID3 tags;
    Check(tags.ReadMP3(path.string()));
    CheckMpeg(tags);
    CheckTags(tags);
    // A field read from the file cannot be longer than the file.
    for (const std::string* field : {&tags.Songname, &tags.Artist, &tags.Album, &tags.Year, &tags.Comment}) {
        Check(field->size() <= size);
    }
    ID3 again;
    again.Songname = "left from before";
    again.ReadMP3(path.string());
    Check(SameFields(tags, again));
    return 0;
}
