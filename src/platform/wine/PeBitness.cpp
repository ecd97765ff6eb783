/*
 * Reads the DOS header, follows its new-header offset to the PE signature, and maps the machine
 * field to a WineBitness; a short read, a wrong magic or another machine gives nothing.
 */
#include "platform/wine/PeBitness.h"

#include <array>
#include <cstdint>
#include <fstream>

namespace kestrelite {
namespace {

constexpr std::streamoff NewHeaderOffsetAt = 0x3c; // e_lfanew in the DOS header
constexpr std::uint16_t MachineI386 = 0x014c;
constexpr std::uint16_t MachineAmd64 = 0x8664;

template <std::size_t Size>
bool ReadAt(std::ifstream& file, std::streamoff offset, std::array<unsigned char, Size>& bytes) {
    file.seekg(offset);
    file.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(Size));
    // A read that reaches the end of the file leaves gcount below Size and clears good(), so the
    // caller gets false.
    return file.good() && file.gcount() == static_cast<std::streamsize>(Size);
}

} // namespace

std::optional<WineBitness> ReadPeBitness(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    std::array<unsigned char, 2> dosMagic{};
    std::array<unsigned char, 4> offset{};
    if (!ReadAt(in, 0, dosMagic) || dosMagic[0] != 'M' || dosMagic[1] != 'Z' ||
        !ReadAt(in, NewHeaderOffsetAt, offset)) {
        return std::nullopt;
    }
    // Little-endian. The top byte is cast first because unsigned char promotes to int, where a
    // byte of 0x80 or more shifted by 24 would overflow.
    const std::uint32_t headerAt =
        offset[0] | offset[1] << 8 | offset[2] << 16 | static_cast<std::uint32_t>(offset[3]) << 24;
    // "PE\0\0", then the machine field.
    std::array<unsigned char, 6> header{};
    if (!ReadAt(in, static_cast<std::streamoff>(headerAt), header) || header[0] != 'P' || header[1] != 'E' ||
        header[2] != 0 || header[3] != 0) {
        return std::nullopt;
    }
    // Also little-endian: the bytes 0x4c 0x01 give 0x014c, which is Win32.
    switch (static_cast<std::uint16_t>(header[4] | header[5] << 8)) {
    case MachineI386:
        return WineBitness::Win32;
    case MachineAmd64:
        return WineBitness::Win64;
    default:
        return std::nullopt;
    }
}

} // namespace kestrelite
