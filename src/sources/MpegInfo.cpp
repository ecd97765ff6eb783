#include "sources/ID3.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "core/ByteReader.h"
#include "sources/ByteFile.h"
#include "sources/LengthText.h"

namespace kestrelite {
namespace {

// A file this short holds no song worth a duration.
constexpr std::int64_t MinimumFileSize = 256;

// The search reads the file in blocks of this size.
constexpr std::int64_t SearchBlock = 1 << 20;

// The search looks at the file's first 8 MiB only. A header comes right after the version-2 tag, and tags hold
// at most some MiB of cover art; scanning on through a file of many GiB without a header (a video, a disk image
// the player was given) would read all of it, and the duration is wanted within a moment.
constexpr std::int64_t SearchReach = 8 * SearchBlock;

// Version and layer digits, indexed by their 2-bit fields.
constexpr std::array<const char*, 4> VersionLayerDigits = {"0", "3", "2", "1"};
constexpr std::array<const char*, 4> Modes = {"stereo", "joint stereo", "dual channel", "single channel"};
// MPEG-1 sample rates in Hz; index 3 is reserved.
constexpr std::array<int, 3> SampleRates = {44100, 48000, 32000};
// MPEG-1 Layer III bit rates in kbit/s; index 15 is reserved.
constexpr std::array<int, 15> BitRates = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320};

// The offset of the first byte FF followed by FA or FB (MPEG-1 Layer III, with or without a checksum), both
// within the first SearchReach bytes, or no value. Blocks overlap by one byte so a pair split between two blocks
// is found.
std::optional<std::int64_t> FindFrameHeader(ByteFile& file) {
    const std::int64_t end = std::min(file.Size(), SearchReach);
    std::vector<char> block(static_cast<std::size_t>(SearchBlock));
    std::int64_t offset = 0;
    while (offset < end) {
        const std::int64_t got = file.ReadInto(offset, block.data(), std::min(SearchBlock, end - offset));
        if (got < 2) {
            return std::nullopt;
        }
        const char* const begin = block.data();
        const char* const last = begin + got - 1; // a pair must start before the block's last byte
        for (const char* p = begin; p < last;) {
            p = static_cast<const char*>(std::memchr(p, 0xFF, static_cast<std::size_t>(last - p)));
            if (p == nullptr) {
                break;
            }
            const auto next = static_cast<unsigned char>(p[1]);
            if (next == 0xFA || next == 0xFB) {
                return offset + (p - begin);
            }
            ++p;
        }
        offset += got - 1;
        if (offset + 1 >= end) {
            return std::nullopt;
        }
    }
    return std::nullopt;
}

// Four bytes at offset; bytes past the file's end read as zero.
std::string FourBytes(ByteFile& file, std::int64_t offset) {
    std::string bytes = file.ReadAt(offset, 4);
    bytes.resize(4, '\0');
    return bytes;
}

// FLAC and Ogg (Vorbis, Opus) files begin with their own mark: the bytes FF FA or FF FB in their compressed data
// start no MPEG frame, and a duration made from them would stand in for the player's real one.
bool IsFlacOrOgg(ByteFile& file) {
    const std::string mark = FourBytes(file, 0);
    return mark == "fLaC" || mark == "OggS";
}

} // namespace

void ID3::ReadMpegInfo(const std::string& path) {
    std::optional<ByteFile> file = ByteFile::Open(path);
    if (!file || file->Size() < MinimumFileSize || IsFlacOrOgg(*file)) {
        return;
    }
    const std::optional<std::int64_t> header = FindFrameHeader(*file);
    if (!header) {
        return;
    }
    const std::int64_t length = file->Size();
    // The Xing header follows the side information of a two-channel MPEG-1 frame, 36 bytes from its start.
    std::uint32_t frames = 0;
    VBR = FourBytes(*file, *header + 36) == "Xing";
    if (VBR) {
        // bytes 44-47 of the frame: the frame count, big-endian
        frames = ByteReader(FourBytes(*file, *header + 44)).U32be();
    }
    const std::string headerBytes = FourBytes(*file, *header);
    ByteReader fields(headerBytes);
    fields.U8();                                   // byte 0: FF, the first eight sync bits
    const std::uint8_t versionLayer = fields.U8(); // byte 1: the last three sync bits, version, layer, no checksum
    const std::uint8_t rates = fields.U8();        // byte 2: bit rate and sample rate indexes, padding, private
    const std::uint8_t channels = fields.U8();     // byte 3: mode, mode extension, copyright, original, emphasis
    MpegVersion = VersionLayerDigits[versionLayer >> 3 & 3]; // bits 12-13
    MpegLayer = VersionLayerDigits[versionLayer >> 1 & 3];   // bits 14-15
    Mode = Modes[channels >> 6];                             // bits 25-26
    const unsigned rateIndex = rates >> 2 & 3;               // bits 21-22
    if (rateIndex >= SampleRates.size()) {
        return;
    }
    const int frequency = SampleRates[rateIndex];
    Frequency = std::to_string(frequency);
    std::int64_t bitRate = 0;
    if (VBR) {
        if (frames == 0) {
            return;
        }
        // The average rate over the whole file, tags included; 144 is the layer III samples/8 factor.
        bitRate = static_cast<std::int64_t>(
            std::floor(static_cast<double>(frequency) * static_cast<double>(length) / frames / 1000 / 144));
    } else {
        const unsigned bitRateIndex = rates >> 4; // bits 17-20
        if (bitRateIndex >= BitRates.size()) {
            return;
        }
        bitRate = BitRates[bitRateIndex];
    }
    BitRate = std::to_string(bitRate);
    if (bitRate == 0) {
        return;
    }
    // length * 8 / (kbit/s * 1000) without the multiplication that could overflow
    Duration = LengthText(length / (bitRate * 125));
}

} // namespace kestrelite
