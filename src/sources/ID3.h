#pragma once

// The tags and the audio facts of an MP3 file: ID3 version 1 at the file's end, ID3 version 2 (major
// versions 2, 3 and 4) at its start, and the first MPEG-1 Layer III frame header with its Xing header.
// Texts come out as UTF-8: version 1 is read as ISO-8859-1, version-2 frames by their encoding byte.

#include <cstdint>
#include <string>

namespace kestrelite {

class ByteFile;
struct Version24Texts;

class ID3 {
public:
    std::string Duration;    // song duration, as LengthText
    std::string Frequency;   // sample rate in Hz
    std::string Mode;        // channel mode
    std::string MpegLayer;   // layer digit
    std::string MpegVersion; // MPEG version digit
    std::string BitRate;     // bit rate in kbit/s
    std::string Songname;
    std::string Artist;
    std::string Album;
    std::string Year;
    std::string Comment;
    std::string Genre; // genre name, or the text of a tag's genre field
    std::string track; // track number text
    bool VBR = false;  // a Xing header was found

    /// Empties every field, then reads the audio facts (ReadMpegInfo) and the tags (ReadTags) of the file at
    /// path, as far as the file allows. A missing, short or damaged file leaves fields empty. Always true.
    bool ReadMP3(const std::string& path);

    /// Fills Songname, Artist, Album, Year, Comment, Genre and track from the version-1 tag and then the
    /// version-2 tag (a version-2.4 value only where its frame is not empty); a genre number ends as its name. Stops
    /// early, keeping what it has, at the first field that lies outside the file or tag.
    void ReadTags(const std::string& path);

    /// Fills VBR, MpegVersion, MpegLayer, Mode, Frequency, BitRate and Duration from the first frame header
    /// (the first bytes FF FA or FF FB within the file's first 8 MiB, tags included); stops at the first value
    /// the header or file cannot give. The duration and the Xing average still count the whole file's length. A FLAC
    /// or Ogg file (beginning with "fLaC" or "OggS") has no frame header to find.
    void ReadMpegInfo(const std::string& path);

    /// The name of a genre number 0-125; empty text for any other number.
    static std::string GenreName(std::int64_t number);

private:
    void ReadVersion1(ByteFile& file);
    bool ReadVersion2(ByteFile& file);
    void TakeVersion24(const Version24Texts& texts);
};

} // namespace kestrelite
