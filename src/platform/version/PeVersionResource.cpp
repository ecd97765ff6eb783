#include "platform/version/PeVersionResource.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <string_view>
#include <vector>

#include <unistd.h>

#include "core/ByteReader.h"
#include "platform/files/RegularFile.h"

namespace kestrelite {
namespace {

constexpr std::uint32_t VersionType = 16; // RT_VERSION
constexpr std::uint32_t SubdirectoryBit = 0x80000000;
// The resource section is read whole up to this size; a version resource is at most 64 KiB (16-bit length).
constexpr std::int64_t MaxResourceSection = 64 * 1024 * 1024;
constexpr std::int64_t MaxVersionResource = 64 * 1024;
constexpr std::int64_t MaxHeaders = 64 * 1024;

class FileRanges {
public:
    // Opened without waiting, and only when it is a regular file: the messenger's path is the user's to choose.
    explicit FileRanges(const std::filesystem::path& file) : file_(OpenRegularFile(file)) {}

    // Up to count bytes from offset, fewer where the file ends.
    std::string Read(std::int64_t offset, std::int64_t count) {
        if (file_.status != OpenedFile::Status::Opened || offset < 0 || count <= 0 || offset >= file_.size) {
            return {};
        }
        count = std::min(count, file_.size - offset);
        std::string bytes(static_cast<std::size_t>(count), '\0');
        std::size_t got = 0;
        while (got < bytes.size()) {
            const ssize_t n = ::pread(file_.fd.Get(), bytes.data() + got, bytes.size() - got,
                                      static_cast<off_t>(offset + static_cast<std::int64_t>(got)));
            if (n < 0 && errno == EINTR) {
                continue;
            }
            if (n <= 0) {
                break;
            }
            got += static_cast<std::size_t>(n);
        }
        bytes.resize(got);
        return bytes;
    }

private:
    OpenedFile file_;
};

struct Section {
    std::uint32_t virtualAddress;
    std::uint32_t virtualSize;
    std::uint32_t rawSize;
    std::uint32_t rawOffset;
};

// The section holding an RVA and the RVA's offset into its raw data; no value when no section's raw data
// holds it.
std::optional<std::pair<Section, std::int64_t>> Locate(const std::vector<Section>& sections, std::uint32_t rva) {
    for (const Section& section : sections) {
        const std::int64_t into = std::int64_t{rva} - section.virtualAddress;
        if (into >= 0 && into < std::max(section.virtualSize, section.rawSize) && into < section.rawSize) {
            return std::make_pair(section, into);
        }
    }
    return std::nullopt;
}

// The entry of a resource directory at offset whose id is wanted (or the first entry when wanted is empty):
// its OffsetToData field.
std::optional<std::uint32_t> DirectoryEntry(const ByteReader& tree, std::int64_t directory,
                                            std::optional<std::uint32_t> wanted) {
    ByteReader reader = tree.At(directory);
    reader.Skip(12);                            // bytes 0-11: characteristics, time stamp, version
    const std::uint16_t named = reader.U16le(); // bytes 12-13: named entries
    const std::uint16_t ids = reader.U16le();   // bytes 14-15: id entries; the 8-byte entries follow
    if (!reader.Ok()) {
        return std::nullopt;
    }
    const std::int64_t count = std::int64_t{named} + ids;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::uint32_t name = reader.U32le(); // bytes 0-3: id, or name offset with high bit
        const std::uint32_t data = reader.U32le(); // bytes 4-7: data or subdirectory offset
        if (!reader.Ok()) {
            return std::nullopt;
        }
        if (!wanted || ((name & SubdirectoryBit) == 0 && name == *wanted)) {
            return data;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ReadVersionResource(const std::filesystem::path& file) {
    FileRanges in(file);
    const std::string dos = in.Read(0, 64);
    if (dos.size() < 64 || dos.compare(0, 2, "MZ") != 0) {
        return std::nullopt;
    }
    const std::uint32_t peOffset = ByteReader(dos).At(0x3C).U32le(); // bytes 60-63: e_lfanew, the PE header's offset
    const std::string headerBytes = in.Read(peOffset, MaxHeaders);
    const ByteReader headers(headerBytes);
    if (headerBytes.compare(0, 4, std::string_view("PE\0\0", 4)) != 0) {
        return std::nullopt;
    }
    // The COFF header after the 4-byte signature, then the optional header
    ByteReader coff = headers.At(4);
    coff.Skip(2);                                    // bytes 0-1: machine
    const std::uint16_t sectionCount = coff.U16le(); // bytes 2-3: section count
    coff.Skip(12);                                   // bytes 4-15: time stamp, symbol table offset and count
    const std::uint16_t optionalSize = coff.U16le(); // bytes 16-17: optional header size
    coff.Skip(2);                                    // bytes 18-19: characteristics
    const std::uint16_t magic = coff.U16le();        // optional header bytes 0-1: 0x10B PE32, 0x20B PE32+
    if (!coff.Ok() || (magic != 0x10B && magic != 0x20B)) {
        return std::nullopt;
    }
    // The data directories: PE32 from byte 96 of the optional header, PE32+ from byte 112; the resource
    // directory is the third, and the count of directories comes four bytes before them.
    const std::int64_t directories = 24 + (magic == 0x10B ? 96 : 112);
    ByteReader dataDirectories = headers.At(directories - 4);
    const std::uint32_t directoryCount = dataDirectories.U32le(); // the 4 bytes before the directories: their count
    dataDirectories.Skip(2 * 8);                                  // directories 1-2, 8 bytes each: export, import
    const std::uint32_t resourceRva = dataDirectories.U32le();    // directory 3, bytes 0-3: the resources' RVA
    if (!dataDirectories.Ok() || directoryCount < 3 || resourceRva == 0 ||
        directories + 3 * 8 > 24 + std::int64_t{optionalSize}) {
        return std::nullopt;
    }
    std::vector<Section> sections;
    // The section table follows the optional header, 40 bytes an entry; only their first 24 bytes are read.
    const std::int64_t table = 24 + std::int64_t{optionalSize};
    for (std::int64_t i = 0; i < sectionCount; ++i) {
        ByteReader entry = headers.At(table + i * 40);
        entry.Skip(8);                                      // bytes 0-7: name
        const std::uint32_t virtualSize = entry.U32le();    // bytes 8-11: virtual size
        const std::uint32_t virtualAddress = entry.U32le(); // bytes 12-15: virtual address
        const std::uint32_t rawSize = entry.U32le();        // bytes 16-19: raw size
        const std::uint32_t rawOffset = entry.U32le();      // bytes 20-23: raw data offset
        if (!entry.Ok()) {
            return std::nullopt;
        }
        sections.push_back({virtualAddress, virtualSize, rawSize, rawOffset});
    }
    const auto resources = Locate(sections, resourceRva);
    if (!resources) {
        return std::nullopt;
    }
    const auto& [section, into] = *resources;
    const std::string treeBytes = in.Read(std::int64_t{section.rawOffset} + into,
                                          std::min<std::int64_t>(section.rawSize - into, MaxResourceSection));
    const ByteReader tree(treeBytes);
    // Three levels: type RT_VERSION, then the first name, then the first language, which leads to the data.
    std::int64_t directory = 0;
    std::optional<std::uint32_t> entry;
    for (const std::optional<std::uint32_t> wanted :
         {std::optional<std::uint32_t>(VersionType), std::optional<std::uint32_t>(), std::optional<std::uint32_t>()}) {
        if (entry) {
            if ((*entry & SubdirectoryBit) == 0) {
                return std::nullopt;
            }
            directory = *entry & ~SubdirectoryBit;
        }
        entry = DirectoryEntry(tree, directory, wanted);
        if (!entry) {
            return std::nullopt;
        }
    }
    if ((*entry & SubdirectoryBit) != 0) {
        return std::nullopt;
    }
    ByteReader dataEntry = tree.At(*entry);
    const std::uint32_t dataRva = dataEntry.U32le();  // bytes 0-3: the data's RVA
    const std::uint32_t dataSize = dataEntry.U32le(); // bytes 4-7: its size
    if (!dataEntry.Ok()) {
        return std::nullopt;
    }
    const auto data = Locate(sections, dataRva);
    if (!data) {
        return std::nullopt;
    }
    const std::int64_t available = std::int64_t{data->first.rawSize} - data->second;
    std::string resource = in.Read(std::int64_t{data->first.rawOffset} + data->second,
                                   std::min({std::int64_t{dataSize}, available, MaxVersionResource}));
    if (resource.empty()) {
        return std::nullopt;
    }
    return resource;
}

} // namespace kestrelite
