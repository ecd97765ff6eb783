#pragma once

#include <algorithm>
#include <cstdint>
#include <string_view>

namespace kestrelite {

/// A cursor over a byte view for reading headers straight through: a read past the end returns zeros (or no
/// bytes) and leaves the reader failed for good, so a parser reads all its fields and checks Ok() once.
/// Positions are offsets from the first byte of the view.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    /// A reader over the same bytes positioned at offset, for fields found through an offset read elsewhere.
    /// It starts failed when offset lies outside 0..size (size itself is allowed: nothing is left to read) or
    /// this reader has failed.
    ByteReader At(std::int64_t offset) const {
        ByteReader at(bytes_);
        if (!ok_ || offset < 0 || Size() - offset < 0) {
            at.ok_ = false;
            return at;
        }
        at.pos_ = offset;
        return at;
    }

    /// The next byte.
    std::uint8_t U8() { return static_cast<std::uint8_t>(Number(1, Order::Big)); }
    /// The next two bytes as a big-endian number.
    std::uint16_t U16be() { return static_cast<std::uint16_t>(Number(2, Order::Big)); }
    /// The next two bytes as a little-endian number.
    std::uint16_t U16le() { return static_cast<std::uint16_t>(Number(2, Order::Little)); }
    /// The next four bytes as a big-endian number.
    std::uint32_t U32be() { return Number(4, Order::Big); }
    /// The next four bytes as a little-endian number.
    std::uint32_t U32le() { return Number(4, Order::Little); }

    /// The next n bytes; empty and failed when fewer are left or n is negative.
    std::string_view Take(std::int64_t n) {
        if (n < 0 || !ok_ || Size() - pos_ < n) {
            ok_ = false;
            return {};
        }
        const std::string_view out = bytes_.substr(static_cast<std::size_t>(pos_), static_cast<std::size_t>(n));
        pos_ += n;
        return out;
    }

    /// The next n bytes cut to those that are left: empty for n <= 0 or a failed reader. Never fails the reader.
    std::string_view TakeUpTo(std::int64_t n) {
        if (!ok_) {
            return {};
        }
        return Take(std::clamp<std::int64_t>(n, 0, Left()));
    }

    /// Passes over the next n bytes; fails as Take does.
    void Skip(std::int64_t n) { Take(n); }

    /// Whether every read so far found its bytes.
    bool Ok() const { return ok_; }
    /// The offset of the next byte to read (where a failed read stopped).
    std::int64_t Position() const { return pos_; }
    /// The number of bytes not read yet.
    std::int64_t Left() const { return Size() - pos_; }

private:
    enum class Order { Big, Little };

    std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }

    // The next width bytes assembled into a number; 0 on failure.
    std::uint32_t Number(std::int64_t width, Order order) {
        const std::string_view bytes = Take(width);
        if (!ok_) {
            return 0;
        }
        std::uint32_t value = 0;
        for (std::int64_t i = 0; i < width; ++i) {
            const std::int64_t at = order == Order::Big ? i : width - 1 - i;
            value = value << 8 | static_cast<std::uint8_t>(bytes[static_cast<std::size_t>(at)]);
        }
        return value;
    }

    std::string_view bytes_;
    std::int64_t pos_ = 0;
    bool ok_ = true;
};

} // namespace kestrelite
