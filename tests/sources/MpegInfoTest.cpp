#include "sources/ID3.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "Mp3Bytes.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;
using test::AudioFrame;

struct Mpeg {
    bool VBR;
    std::string MpegVersion, MpegLayer, Mode, Frequency, BitRate, Duration;
};

void ExpectMpeg(const ID3& id3, const Mpeg& expected) {
    EXPECT_EQ(id3.VBR, expected.VBR);
    EXPECT_EQ(id3.MpegVersion, expected.MpegVersion);
    EXPECT_EQ(id3.MpegLayer, expected.MpegLayer);
    EXPECT_EQ(id3.Mode, expected.Mode);
    EXPECT_EQ(id3.Frequency, expected.Frequency);
    EXPECT_EQ(id3.BitRate, expected.BitRate);
    EXPECT_EQ(id3.Duration, expected.Duration);
}

// A file of the given length: the leading bytes, then zeros.
std::string FileOf(std::string start, std::size_t length) {
    start.resize(length, '\0');
    return start;
}

class MpegInfoTest : public ::testing::Test {
protected:
    ID3 Read(const std::string& bytes) {
        ID3 id3;
        id3.ReadMP3(folder.Write("song.mp3", bytes));
        return id3;
    }

    test::TemporaryFolder folder;
};

TEST_F(MpegInfoTest, ConstantBitRateFromTheFirstHeader) {
    const struct {
        const char* label;
        std::string file;
        Mpeg expected;
    } cases[] = {
        {"128 kbit/s joint stereo, 4,000,000 bytes",
         FileOf(AudioFrame(0x90, 0x64, 417), 4'000'000),
         {false, "1", "3", "joint stereo", "44100", "128", "4:10"}},
        {"with a checksum, 48 kHz stereo",
         FileOf(AudioFrame(0x94, 0x00, 417, true), 480'000),
         {false, "1", "3", "stereo", "48000", "128", "0:30"}},
        {"32 kHz dual channel at 320",
         FileOf(AudioFrame(0xE8, 0x80, 417), 400'000),
         {false, "1", "3", "dual channel", "32000", "320", "0:10"}},
        {"single channel at 32",
         FileOf(AudioFrame(0x10, 0xC0, 417), 4000),
         {false, "1", "3", "single channel", "44100", "32", "0:01"}},
        {"header after leading bytes",
         FileOf("\xFF\x00\xFF\xF3zz"s + AudioFrame(0x90, 0x64, 417), 16000),
         {false, "1", "3", "joint stereo", "44100", "128", "0:01"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectMpeg(Read(c.file), c.expected);
    }
}

TEST_F(MpegInfoTest, XingHeaderGivesTheAverageBitRate) {
    // R = 44100 * 5,000,000 / 10,000 / 1000 / 144 = 153.125; S = 40,000,000 / 153 / 1000 = 261.4
    ExpectMpeg(Read(FileOf(AudioFrame(0x90, 0x64, 417, false, 10'000), 5'000'000)),
               {true, "1", "3", "joint stereo", "44100", "153", "4:21"});
    // A frame count of 0 gives no bit rate.
    ExpectMpeg(Read(FileOf(AudioFrame(0x90, 0x64, 417, false, 0), 5'000'000)),
               {true, "1", "3", "joint stereo", "44100", "", ""});
    // So few frames for so large a file that the rate is huge.
    ExpectMpeg(Read(FileOf(AudioFrame(0x90, 0x64, 417, false, 1), 1'000'000)),
               {true, "1", "3", "joint stereo", "44100", "306250", "0:00"});
}

TEST_F(MpegInfoTest, SingleChannelXingAtOffset21IsNotSeen) {
    std::string frame = AudioFrame(0x90, 0xC4, 417);
    frame.replace(21, 12, "Xing\0\0\0\1\0\0\x27\x10"s);
    ExpectMpeg(Read(FileOf(frame, 4'000'000)), {false, "1", "3", "single channel", "44100", "128", "4:10"});
}

TEST_F(MpegInfoTest, HeaderInsideATagCounts) {
    const std::string tag = test::Version2Tag(3, test::Frame23("APIC", "pic\xFF\xFA\x90\x64pic"s));
    ID3 id3 = Read(FileOf(tag + AudioFrame(0x50, 0x64, 417), 4'000'000));
    EXPECT_EQ(id3.BitRate, "128");
    // MPEG-2 audio (FF F3) is not looked for.
    ExpectMpeg(Read(FileOf(tag.substr(0, 10) + "\xFF\xF3\x90\x64"s, 4000)), {false, "", "", "", "", "", ""});
}

TEST_F(MpegInfoTest, ReservedAndFreeIndexesStopPartWay) {
    const struct {
        const char* label;
        unsigned char third;
        Mpeg expected;
    } cases[] = {
        {"sample-rate index 3", 0x9C, {false, "1", "3", "joint stereo", "", "", ""}},
        {"bit-rate index 15", 0xF0, {false, "1", "3", "joint stereo", "44100", "", ""}},
        {"free format", 0x00, {false, "1", "3", "joint stereo", "44100", "0", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        ExpectMpeg(Read(FileOf(AudioFrame(c.third, 0x64, 417), 100'000)), c.expected);
    }
}

TEST_F(MpegInfoTest, ShortFilesAndFilesWithoutAHeaderGiveNothing) {
    const Mpeg nothing{false, "", "", "", "", "", ""};
    ExpectMpeg(Read(FileOf(AudioFrame(0x90, 0x64, 200), 255)), nothing);
    ExpectMpeg(Read(FileOf(AudioFrame(0x90, 0x64, 200), 256)),
               {false, "1", "3", "joint stereo", "44100", "128", "0:00"});
    ExpectMpeg(Read(std::string(10'000, '\xFF')), nothing);
    ExpectMpeg(Read(""), nothing);
}

// The bytes FF FB turn up in FLAC and Ogg data; such a file has no MPEG frame, whatever its bytes hold. The same
// bytes behind any other start are a frame.
TEST_F(MpegInfoTest, FlacAndOggFilesHaveNoFrameHeader) {
    const Mpeg nothing{false, "", "", "", "", "", ""};
    const Mpeg frame{false, "1", "3", "joint stereo", "44100", "128", "0:00"};
    const struct {
        const char* start;
        Mpeg expected;
    } cases[] = {{"fLaC", nothing}, {"OggS", nothing}, {"RIFF", frame}, {"flac", frame}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.start);
        ExpectMpeg(Read(FileOf(c.start + std::string(100, '\x01') + AudioFrame(0x90, 0x64, 200), 1000)), c.expected);
    }
}

TEST_F(MpegInfoTest, BytesPastTheEndReadAsZero) {
    // A pair in the last two bytes: the header's missing bytes are zero (free format, 44100 Hz, stereo).
    ExpectMpeg(Read(std::string(300, 'a') + "\xFF\xFB"), {false, "1", "3", "stereo", "44100", "0", ""});
    // A Xing header whose frame count is cut off by the file's end counts no frames.
    std::string file = std::string(300, 'a') + AudioFrame(0x90, 0x64, 48, false, 5);
    file.resize(file.size() - 2);
    ExpectMpeg(Read(file), {true, "1", "3", "joint stereo", "44100", "", ""});
}

TEST_F(MpegInfoTest, PairSplitBetweenSearchBlocksIsFound) {
    const std::int64_t block = 1 << 20;
    for (const std::int64_t at : {block - 2, block - 1, block, 2 * block - 1}) {
        SCOPED_TRACE(at);
        std::string file(static_cast<std::size_t>(at), 'a');
        // A lone FF at the end of the block before must not pair with a byte of the next block.
        file[static_cast<std::size_t>(at) - 1] = '\xFF';
        file += "\x01" + AudioFrame(0x90, 0x64, 417);
        file.resize(static_cast<std::size_t>(at + 16'000), 'a');
        const ID3 id3 = Read(file);
        EXPECT_EQ(id3.BitRate, "128");
        EXPECT_EQ(id3.Mode, "joint stereo");
    }
}

TEST_F(MpegInfoTest, LongFilesShowTheirRealLength) {
    // A sparse file of 600 MB at 32 kbit/s: 150,000 seconds, beyond 16-bit seconds and 2^28 bytes.
    const std::string path = folder.Write("long.mp3", AudioFrame(0x10, 0x64, 417));
    std::filesystem::resize_file(path, 600'000'000);
    ID3 id3;
    id3.ReadMP3(path);
    EXPECT_EQ(id3.BitRate, "32");
    EXPECT_EQ(id3.Duration, "2500:00");
}

} // namespace
} // namespace kestrelite
