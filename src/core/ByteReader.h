#pragma once

#include <cstdint>
#include <string_view>

namespace kestrelite {

/// A cursor over a byte view for reading headers straight through: a read past the end returns zeros and leaves
/// the reader failed for good, so a parser reads all its fields and checks Ok() once.
class ByteReader {
public:
    explicit ByteReader(std::string_view bytes) : bytes_(bytes) {}

    /// The next byte.
    std::uint8_t U8() {
        if (!Need(1)) {
            return 0;
        }
        return static_cast<std::uint8_t>(bytes_[static_cast<std::size_t>(pos_++)]);
    }

    /// The next two bytes as a big-endian number.
    std::uint16_t U16be() {
        if (!Need(2)) {
            return 0;
        }
        const auto high = U8();
        return static_cast<std::uint16_t>(high * 256 + U8());
    }

    /// The next n bytes (empty on failure).
    std::string_view Take(std::int64_t n) {
        if (n < 0 || !Need(n)) {
            return {};
        }
        const std::string_view out = bytes_.substr(static_cast<std::size_t>(pos_), static_cast<std::size_t>(n));
        pos_ += n;
        return out;
    }

    /// Whether every read so far found its bytes.
    bool Ok() const { return ok_; }
    /// The number of bytes read so far.
    std::int64_t Position() const { return pos_; }
    /// The number of bytes not read yet.
    std::int64_t Left() const { return Size() - pos_; }

private:
    std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }

    bool Need(std::int64_t n) {
        if (!ok_ || Size() - pos_ < n) {
            ok_ = false;
        }
        return ok_;
    }

    std::string_view bytes_;
    std::int64_t pos_ = 0;
    bool ok_ = true;
};

} // namespace kestrelite
