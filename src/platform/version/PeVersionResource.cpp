#include "platform/version/PeVersionResource.h"

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string_view>
#include <vector>

namespace kestrelite {
namespace {

constexpr std::uint32_t kVersionType = 16; // RT_VERSION
constexpr std::uint32_t kSubdirectoryBit = 0x80000000;
// The resource section is read whole up to this size; a version resource is at most 64 KiB (16-bit length).
constexpr std::int64_t kMaxResourceSection = 64 * 1024 * 1024;
constexpr std::int64_t kMaxVersionResource = 64 * 1024;
constexpr std::int64_t kMaxHeaders = 64 * 1024;

// Little-endian numbers at offsets of a byte view; no value when the bytes are not all there.
class LittleEndian {
public:
    explicit LittleEndian(std::string_view bytes) : bytes_(bytes) {}

    std::optional<std::uint32_t> U16(std::int64_t offset) const { return Number(offset, 2); }
    std::optional<std::uint32_t> U32(std::int64_t offset) const { return Number(offset, 4); }

private:
    std::optional<std::uint32_t> Number(std::int64_t offset, int width) const {
        if (offset < 0 || static_cast<std::int64_t>(bytes_.size()) - offset < width) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = width - 1; i >= 0; --i) {
            value = value << 8 | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(offset + i)]);
        }
        return value;
    }

    std::string_view bytes_;
};

class FileRanges {
public:
    explicit FileRanges(const std::filesystem::path& file) : in_(file, std::ios::binary) {
        if (in_) {
            in_.seekg(0, std::ios::end);
            size_ = std::max<std::int64_t>(0, in_.tellg());
        }
    }

    // Up to count bytes from offset, fewer where the file ends.
    std::string Read(std::int64_t offset, std::int64_t count) {
        if (!in_ || offset < 0 || count <= 0 || offset >= size_) {
            return {};
        }
        count = std::min(count, size_ - offset);
        std::string bytes(static_cast<std::size_t>(count), '\0');
        in_.clear();
        in_.seekg(offset);
        in_.read(bytes.data(), count);
        bytes.resize(static_cast<std::size_t>(std::max<std::streamsize>(0, in_.gcount())));
        return bytes;
    }

private:
    std::ifstream in_;
    std::int64_t size_ = 0;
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
std::optional<std::uint32_t> DirectoryEntry(const LittleEndian& tree, std::int64_t directory,
                                            std::optional<std::uint32_t> wanted) {
    // bytes 12-13 and 14-15: named entries, then id entries; the entries follow the 16-byte header
    const std::optional<std::uint32_t> named = tree.U16(directory + 12);
    const std::optional<std::uint32_t> ids = tree.U16(directory + 14);
    if (!named || !ids) {
        return std::nullopt;
    }
    const std::int64_t count = std::int64_t{*named} + *ids;
    for (std::int64_t i = 0; i < count; ++i) {
        const std::int64_t entry = directory + 16 + i * 8;
        const std::optional<std::uint32_t> name = tree.U32(entry);     // bytes 0-3: id, or name offset with high bit
        const std::optional<std::uint32_t> data = tree.U32(entry + 4); // bytes 4-7: data or subdirectory offset
        if (!name || !data) {
            return std::nullopt;
        }
        if (!wanted || ((*name & kSubdirectoryBit) == 0 && *name == *wanted)) {
            return data;
        }
    }
    return std::nullopt;
}

} // namespace

std::optional<std::string> ReadVersionResource(const std::filesystem::path& file) {
    FileRanges in(file);
    const std::string dos = in.Read(0, 64);
    const LittleEndian dosHeader(dos);
    if (dos.size() < 64 || dos.compare(0, 2, "MZ") != 0) {
        return std::nullopt;
    }
    const std::uint32_t peOffset = *dosHeader.U32(0x3C); // e_lfanew
    const std::string headerBytes = in.Read(peOffset, kMaxHeaders);
    const LittleEndian headers(headerBytes);
    if (headerBytes.compare(0, 4, std::string_view("PE\0\0", 4)) != 0) {
        return std::nullopt;
    }
    // COFF header after the signature: bytes 2-3 section count, bytes 16-17 optional header size
    const std::optional<std::uint32_t> sectionCount = headers.U16(4 + 2);
    const std::optional<std::uint32_t> optionalSize = headers.U16(4 + 16);
    const std::optional<std::uint32_t> magic = headers.U16(24);
    if (!sectionCount || !optionalSize || !magic || (*magic != 0x10B && *magic != 0x20B)) {
        return std::nullopt;
    }
    // The data directories: PE32 from byte 96 of the optional header, PE32+ from byte 112; the resource
    // directory is the third, and the count of directories comes four bytes before them.
    const std::int64_t directories = 24 + (*magic == 0x10B ? 96 : 112);
    const std::optional<std::uint32_t> directoryCount = headers.U32(directories - 4);
    const std::optional<std::uint32_t> resourceRva = headers.U32(directories + 2 * 8);
    if (!directoryCount || *directoryCount < 3 || !resourceRva || *resourceRva == 0 ||
        directories + 3 * 8 > 24 + std::int64_t{*optionalSize}) {
        return std::nullopt;
    }
    std::vector<Section> sections;
    const std::int64_t table = 24 + std::int64_t{*optionalSize};
    for (std::int64_t i = 0; i < *sectionCount; ++i) {
        const std::int64_t at = table + i * 40;
        // bytes 8-11 virtual size, 12-15 virtual address, 16-19 raw size, 20-23 raw data offset
        const auto virtualSize = headers.U32(at + 8);
        const auto virtualAddress = headers.U32(at + 12);
        const auto rawSize = headers.U32(at + 16);
        const auto rawOffset = headers.U32(at + 20);
        if (!virtualSize || !virtualAddress || !rawSize || !rawOffset) {
            return std::nullopt;
        }
        sections.push_back({*virtualAddress, *virtualSize, *rawSize, *rawOffset});
    }
    const auto resources = Locate(sections, *resourceRva);
    if (!resources) {
        return std::nullopt;
    }
    const auto& [section, into] = *resources;
    const std::string treeBytes = in.Read(std::int64_t{section.rawOffset} + into,
                                          std::min<std::int64_t>(section.rawSize - into, kMaxResourceSection));
    const LittleEndian tree(treeBytes);
    // Three levels: type RT_VERSION, then the first name, then the first language, which leads to the data.
    std::int64_t directory = 0;
    std::optional<std::uint32_t> entry;
    for (const std::optional<std::uint32_t> wanted :
         {std::optional<std::uint32_t>(kVersionType), std::optional<std::uint32_t>(), std::optional<std::uint32_t>()}) {
        if (entry) {
            if ((*entry & kSubdirectoryBit) == 0) {
                return std::nullopt;
            }
            directory = *entry & ~kSubdirectoryBit;
        }
        entry = DirectoryEntry(tree, directory, wanted);
        if (!entry) {
            return std::nullopt;
        }
    }
    if ((*entry & kSubdirectoryBit) != 0) {
        return std::nullopt;
    }
    // The data entry: bytes 0-3 the data's RVA, bytes 4-7 its size
    const std::optional<std::uint32_t> dataRva = tree.U32(*entry);
    const std::optional<std::uint32_t> dataSize = tree.U32(std::int64_t{*entry} + 4);
    if (!dataRva || !dataSize) {
        return std::nullopt;
    }
    const auto data = Locate(sections, *dataRva);
    if (!data) {
        return std::nullopt;
    }
    const std::int64_t available = std::int64_t{data->first.rawSize} - data->second;
    std::string resource = in.Read(std::int64_t{data->first.rawOffset} + data->second,
                                   std::min({std::int64_t{*dataSize}, available, kMaxVersionResource}));
    if (resource.empty()) {
        return std::nullopt;
    }
    return resource;
}

} // namespace kestrelite
