// The reads of a playing file stay near its two ends however large it is, and a file that is not a regular file
// is refused at once instead of being waited on.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <future>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "Mp3Bytes.h"
#include "sources/ID3.h"
#include "sources/SongTags.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using test::AudioFrame;

constexpr std::int64_t MiB = 1 << 20;
constexpr std::int64_t GiB = std::int64_t{1} << 30;

// A sparse file of the given length holding bytes at the given offsets and zeros everywhere else; false when the
// file system cannot make it that long.
bool WriteSparse(const std::string& path, std::int64_t length,
                 std::initializer_list<std::pair<std::int64_t, std::string>> pieces) {
    test::WriteBytes(path, "");
    std::error_code error;
    std::filesystem::resize_file(path, static_cast<std::uintmax_t>(length), error);
    if (error) {
        return false;
    }
    std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
    for (const auto& [offset, bytes] : pieces) {
        out.seekp(offset);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    return static_cast<bool>(out);
}

TEST(BoundedReads, TheHeaderSearchCoversTheFirst8MiBOnly) {
    test::TemporaryFolder folder;
    const struct {
        const char* label;
        std::int64_t pairAt;
        const char* bitRate;
        const char* duration;
    } cases[] = {
        // 8,389,608 bytes at 128 kbit/s: 524 seconds
        {"pair ending at the last byte searched", 8 * MiB - 2, "128", "8:44"},
        {"pair cut by the end of the search", 8 * MiB - 1, "", ""},
        {"pair just past the search", 8 * MiB, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const std::string path = folder.File("song.mp3");
        ASSERT_TRUE(WriteSparse(path, 8 * MiB + 1000, {{c.pairAt, AudioFrame(0x90, 0x64, 417)}}));
        ID3 id3;
        id3.ReadMP3(path);
        EXPECT_EQ(id3.BitRate, c.bitRate);
        EXPECT_EQ(id3.Duration, c.duration);
    }
}

class HugeSparseFile : public ::testing::Test {
protected:
    // An 8 GiB file: a version-2 tag at its start, the given pieces, and a version-1 tag in its last 128 bytes.
    std::string Write(std::initializer_list<std::pair<std::int64_t, std::string>> pieces) {
        const std::string path = folder.File("huge.mp3");
        if (!WriteSparse(path, 8 * GiB, pieces)) {
            return {};
        }
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        const std::string start = test::Version2Tag(3, test::Frame23("TIT2", "Huge Title"));
        out.write(start.data(), static_cast<std::streamsize>(start.size()));
        const std::string end = test::Version1Tag("", "Far Artist", "Far Album", "2010", "", 17);
        out.seekp(8 * GiB - 128);
        out.write(end.data(), static_cast<std::streamsize>(end.size()));
        return out ? path : std::string();
    }

    test::TemporaryFolder folder;
};

TEST_F(HugeSparseFile, TagsAndLengthComeFromTheFilesEnds) {
    // The first frame a little behind the 31-byte tag.
    const std::string path = Write({{4096, AudioFrame(0x90, 0x64, 417)}});
    if (path.empty()) {
        GTEST_SKIP() << "the file system refuses a sparse file of 8 GiB";
    }
    LiveValues live;
    ReadSongTags(path, PlayerTags(), live);
    EXPECT_EQ(live.Get(LiveValue::Id3Title), "Huge Title");
    EXPECT_EQ(live.Get(LiveValue::Id3Artist), "Far Artist");
    EXPECT_EQ(live.Get(LiveValue::Id3Album), "Far Album");
    EXPECT_EQ(live.Get(LiveValue::Id3Genre), "Rock");
    // 8,589,934,592 bytes at 128 kbit/s: 536,870 seconds
    EXPECT_EQ(live.Get(LiveValue::SongLength), "8947:50");
}

TEST_F(HugeSparseFile, AHeaderFarIntoTheFileIsNotSearchedFor) {
    // The only header lies 1 MiB before the end: finding it would mean reading nearly 8 GiB of zeros.
    const std::string path = Write({{8 * GiB - MiB, AudioFrame(0x90, 0x64, 417)}});
    if (path.empty()) {
        GTEST_SKIP() << "the file system refuses a sparse file of 8 GiB";
    }
    ID3 id3;
    id3.ReadMP3(path);
    EXPECT_EQ(id3.BitRate, "");
    EXPECT_EQ(id3.Duration, "");
    EXPECT_EQ(id3.Songname, "Huge Title");
    EXPECT_EQ(id3.Artist, "Far Artist");
}

// Lets a reader blocked in opening a FIFO go on: a writer that opens and closes it gives the reader an end of file.
void ReleaseFifoReader(const std::string& fifo) {
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd >= 0) {
        ::close(fd);
    }
}

TEST(BoundedReads, AnythingButARegularFileIsRefusedAtOnce) {
    test::TemporaryFolder folder;
    const std::string fifo = folder.File("fifo.mp3");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::filesystem::create_symlink(fifo, folder.File("link-to-fifo.mp3"));
    std::filesystem::create_directory(folder.File("folder.mp3"));
    for (const char* name : {"fifo.mp3", "link-to-fifo.mp3", "folder.mp3"}) {
        SCOPED_TRACE(name);
        LiveValues live;
        live.Set(LiveValue::SongLength, "old length");
        live.Set(LiveValue::Id3Title, "old title");
        auto reading = std::async(std::launch::async, [&] { ReadSongTags(folder.File(name), PlayerTags(), live); });
        // A generous limit that only catches a reader waiting for a writer that never comes.
        const bool returned = reading.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
        if (!returned) {
            ReleaseFifoReader(fifo);
        }
        reading.wait();
        EXPECT_TRUE(returned) << "reading the tags waited on the file";
        EXPECT_EQ(live.Get(LiveValue::SongLength), "");
        EXPECT_EQ(live.Get(LiveValue::Id3Title), "");
    }
}

} // namespace
} // namespace kestrelite
