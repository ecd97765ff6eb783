#pragma once

// Builds small PE files with a version resource, byte by byte, for the version reader's tests.

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace kestrelite::test {

/// The number's bytes, low first, over width bytes (zeros beyond its eight).
inline void PutLittle(std::string& out, std::uint64_t value, int width) {
    for (int i = 0; i < width; ++i) {
        out.push_back(i < 8 ? static_cast<char>(value >> (8 * i) & 0xFF) : '\0');
    }
}

inline void PadToFour(std::string& out) {
    while (out.size() % 4 != 0) {
        out.push_back('\0');
    }
}

/// ASCII text as UTF-16 little-endian with its terminating zero.
inline std::string Wide(const std::string& text) {
    std::string out;
    for (const char c : text) {
        PutLittle(out, static_cast<unsigned char>(c), 2);
    }
    PutLittle(out, 0, 2);
    return out;
}

/// A version block: length, value length, type, key, padding, value, padding, children.
inline std::string VersionBlock(const std::string& key, const std::string& value, std::uint16_t valueLength,
                                std::uint16_t type, const std::vector<std::string>& children = {}) {
    std::string block(6, '\0');
    block += Wide(key);
    PadToFour(block);
    block += value;
    for (const std::string& child : children) {
        PadToFour(block);
        block += child;
    }
    std::string header;
    PutLittle(header, block.size(), 2); // bytes 0-1: length of the block with its children
    PutLittle(header, valueLength, 2);  // bytes 2-3: value length (characters for text, bytes for binary)
    PutLittle(header, type, 2);         // bytes 4-5: 1 text, 0 binary
    return block.replace(0, 6, header);
}

/// A text value block ("ProductVersion" = "5.9.3702").
inline std::string StringBlock(const std::string& name, const std::string& value) {
    return VersionBlock(name, Wide(value), static_cast<std::uint16_t>(value.size() + 1), 1);
}

/// A whole VS_VERSIONINFO: fixed information, the strings of one table, and the translation entries.
inline std::string VersionInfo(const std::string& table,
                               const std::vector<std::pair<std::string, std::string>>& strings,
                               const std::vector<std::pair<std::uint16_t, std::uint16_t>>& translations) {
    std::string fixed;
    PutLittle(fixed, 0xFEEF04BD, 4); // signature
    fixed.resize(52, '\0');
    std::vector<std::string> stringBlocks;
    for (const auto& [name, value] : strings) {
        stringBlocks.push_back(StringBlock(name, value));
    }
    std::string translationValue;
    for (const auto& [language, codePage] : translations) {
        PutLittle(translationValue, language, 2);
        PutLittle(translationValue, codePage, 2);
    }
    const std::string stringFileInfo =
        VersionBlock("StringFileInfo", "", 0, 1, {VersionBlock(table, "", 0, 1, stringBlocks)});
    const std::string varFileInfo = VersionBlock(
        "VarFileInfo", "", 0, 1,
        {VersionBlock("Translation", translationValue, static_cast<std::uint16_t>(translationValue.size()), 0)});
    return VersionBlock("VS_VERSION_INFO", fixed, 52, 0, {stringFileInfo, varFileInfo});
}

struct PeOptions {
    bool pe32plus = false;
    bool iconBeforeVersion = true; // an RT_ICON (3) type entry before RT_VERSION (16)
    std::uint32_t sectionAddress = 0x3000;
};

/// A PE file with one ".rsrc" section holding a resource tree that leads to the resource bytes.
inline std::string PeFile(const std::string& resource, const PeOptions& options = {}) {
    constexpr std::uint32_t PeOffset = 0x80;
    constexpr std::uint32_t RawOffset = 0x400;
    const std::uint16_t optionalSize = options.pe32plus ? 240 : 224;

    // The resource tree: root (types), one name directory, one language directory, then the data entry.
    const int types = options.iconBeforeVersion ? 2 : 1;
    const std::uint32_t nameDirectory = 16 + 8 * types;
    const std::uint32_t languageDirectory = nameDirectory + 24;
    const std::uint32_t dataEntry = languageDirectory + 24;
    const std::uint32_t data = dataEntry + 16;
    std::string tree;
    auto directory = [&tree](int named, int ids) {
        tree.append(12, '\0');
        PutLittle(tree, named, 2);
        PutLittle(tree, ids, 2);
    };
    auto entry = [&tree](std::uint32_t id, std::uint32_t offset) {
        PutLittle(tree, id, 4);
        PutLittle(tree, offset, 4);
    };
    directory(0, types);
    if (options.iconBeforeVersion) {
        entry(3, 0x80000000u | languageDirectory); // leads elsewhere; never followed
    }
    entry(16, 0x80000000u | nameDirectory);
    directory(0, 1);
    entry(1, 0x80000000u | languageDirectory);
    directory(0, 1);
    entry(0x0409, dataEntry);
    PutLittle(tree, options.sectionAddress + data, 4); // data RVA
    PutLittle(tree, resource.size(), 4);               // data size
    PutLittle(tree, 0, 8);                             // code page, reserved
    tree += resource;

    std::string file = "MZ";
    file.resize(0x3C, '\0');
    PutLittle(file, PeOffset, 4); // e_lfanew
    file.resize(PeOffset, '\0');
    file += std::string("PE\0\0", 4);
    PutLittle(file, options.pe32plus ? 0x8664 : 0x14C, 2); // machine
    PutLittle(file, 1, 2);                                 // one section
    PutLittle(file, 0, 12);                                // time stamp, symbol table, symbol count
    PutLittle(file, optionalSize, 2);
    PutLittle(file, 0x0102, 2); // characteristics: executable, 32-bit
    std::string optional;
    PutLittle(optional, options.pe32plus ? 0x20B : 0x10B, 2);
    optional.resize(options.pe32plus ? 108 : 92, '\0');
    PutLittle(optional, 16, 4); // number of data directories
    for (int i = 0; i < 16; ++i) {
        PutLittle(optional, i == 2 ? options.sectionAddress : 0, 4);
        PutLittle(optional, i == 2 ? tree.size() : 0, 4);
    }
    file += optional;
    file += std::string(".rsrc\0\0\0", 8);
    const std::uint32_t rawSize = static_cast<std::uint32_t>((tree.size() + 0x1FF) & ~std::size_t{0x1FF});
    PutLittle(file, tree.size(), 4);            // virtual size
    PutLittle(file, options.sectionAddress, 4); // virtual address
    PutLittle(file, rawSize, 4);                // raw size
    PutLittle(file, RawOffset, 4);              // raw data offset
    PutLittle(file, 0, 12);                     // relocations, line numbers, their counts
    PutLittle(file, 0x40000040, 4);             // initialised, readable
    file.resize(RawOffset, '\0');
    file += tree;
    file.resize(RawOffset + rawSize, '\0');
    return file;
}

} // namespace kestrelite::test
