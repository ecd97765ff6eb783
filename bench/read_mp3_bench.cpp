// ReadMP3 on a 20 MB file whose 4 MB picture tag lies before the audio: the frame-header search has to pass
// over the whole picture. Prints the time per read and the bytes scanned per second; the goal is at least
// 300 MB/s. The file is made in a temporary folder and removed afterwards.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "sources/ID3.h"

namespace {

constexpr std::size_t FileSize = 20 * 1024 * 1024;
constexpr std::size_t PictureSize = 4 * 1024 * 1024;
constexpr int Runs = 20;
constexpr double GoalBytesPerSecond = 300e6;

// Random bytes with no FF FA or FF FB pair, so no frame header hides in the picture.
std::string Picture(std::mt19937& random) {
    std::string bytes(PictureSize, '\0');
    for (char& c : bytes) {
        c = static_cast<char>(random() & 0xFF);
    }
    for (std::size_t i = 1; i < bytes.size(); ++i) {
        if (bytes[i - 1] == '\xFF' && (bytes[i] == '\xFA' || bytes[i] == '\xFB')) {
            bytes[i] = '\x00';
        }
    }
    return bytes;
}

std::string SyncSafe(std::uint32_t size) {
    return {static_cast<char>(size >> 21 & 0x7F), static_cast<char>(size >> 14 & 0x7F),
            static_cast<char>(size >> 7 & 0x7F), static_cast<char>(size & 0x7F)};
}

std::string BigEndian(std::uint32_t size) {
    return {static_cast<char>(size >> 24), static_cast<char>(size >> 16 & 0xFF), static_cast<char>(size >> 8 & 0xFF),
            static_cast<char>(size & 0xFF)};
}

std::string SongFile() {
    std::mt19937 random(2024);
    const std::string picture = std::string("\0image/jpeg\0\x03\0", 14) + Picture(random);
    std::string frames = "TIT2" + BigEndian(6) + std::string(2, '\0') + std::string(1, '\0') + "Bench" + "APIC" +
                         BigEndian(static_cast<std::uint32_t>(picture.size())) + std::string(2, '\0') + picture;
    std::string file =
        "ID3" + std::string("\x03\0\0", 3) + SyncSafe(static_cast<std::uint32_t>(frames.size())) + frames;
    // Audio: 128 kbit/s frames of 417 bytes with random payload, then a version-1 tag.
    while (file.size() + 417 < FileSize - 128) {
        std::string frame = "\xFF\xFB\x90\x64";
        frame.resize(417);
        for (std::size_t i = 4; i < frame.size(); ++i) {
            frame[i] = static_cast<char>(random() & 0x7F);
        }
        file += frame;
    }
    file.resize(FileSize - 128, '\0');
    std::string tag = "TAGBench";
    tag.resize(128, '\0');
    return file + tag;
}

} // namespace

int main() {
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path() / ("kestrelite-bench-" + std::to_string(std::random_device()()));
    std::filesystem::create_directories(folder);
    const std::filesystem::path path = folder / "song.mp3";
    const std::string bytes = SongFile();
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    const std::size_t headerAt = bytes.find("\xFF\xFB");

    kestrelite::ID3 id3;
    id3.ReadMP3(path.string()); // warms the page cache
    double best = 1e9;
    double total = 0;
    for (int run = 0; run < Runs; ++run) {
        const auto start = std::chrono::steady_clock::now();
        id3.ReadMP3(path.string());
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        best = std::min(best, seconds);
        total += seconds;
    }
    std::filesystem::remove_all(folder);

    const double average = total / Runs;
    const double scannedPerSecond = static_cast<double>(headerAt) / average;
    std::printf("ReadMP3 on %zu bytes, frame header at %zu (after the picture tag)\n", bytes.size(), headerAt);
    std::printf("  title \"%s\", bit rate %s kbit/s, duration %s\n", id3.Songname.c_str(), id3.BitRate.c_str(),
                id3.Duration.c_str());
    std::printf("  %d runs: average %.3f ms, best %.3f ms\n", Runs, average * 1e3, best * 1e3);
    std::printf("  scanned %.0f MB/s on average (goal %.0f MB/s)\n", scannedPerSecond / 1e6, GoalBytesPerSecond / 1e6);
    const bool met = scannedPerSecond >= GoalBytesPerSecond;
    std::printf("  %s\n", met ? "goal met" : "GOAL MISSED");
    return met ? 0 : 1;
}
