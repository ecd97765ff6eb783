#include "profile/SetInfoRequest.h"

#include <cstddef>
#include <cstdint>

namespace kestrelite {
namespace {

// The profile text's encoding that every request the program sends declares: 33 bytes.
constexpr std::string_view kProfileEncoding = "text/x-aolrtf; charset=\"us-ascii\"";

constexpr std::ptrdiff_t kFlapHeaderSize = 6;
constexpr std::ptrdiff_t kSnacHeaderSize = 10;

// A cursor over a byte view that fails once and stays failed, so TLV reading checks only at the end.
class ByteReader {
public:
    explicit ByteReader(std::string_view data, std::ptrdiff_t pos) : data_(data), pos_(pos) {}

    std::uint16_t U16be() {
        const std::string_view two = Take(2);
        if (!ok_) {
            return 0;
        }
        return static_cast<std::uint16_t>(static_cast<std::uint8_t>(two[0]) * 256 + static_cast<std::uint8_t>(two[1]));
    }

    std::string_view Take(std::ptrdiff_t need) {
        if (!ok_ || Size() - pos_ < need) {
            ok_ = false;
            return {};
        }
        const std::string_view part = data_.substr(static_cast<std::size_t>(pos_), static_cast<std::size_t>(need));
        pos_ += need;
        return part;
    }

    bool Ok() const { return ok_; }
    bool AtEnd() const { return pos_ == Size(); }
    std::ptrdiff_t Pos() const { return pos_; }

private:
    std::ptrdiff_t Size() const { return static_cast<std::ptrdiff_t>(data_.size()); }

    std::string_view data_;
    std::ptrdiff_t pos_;
    bool ok_ = true;
};

} // namespace

Bytes BuildSetInfo(std::string_view profile) {
    // family 2, subtype 4, flags 0, request id 0
    static const Bytes header = NumbersToBytes("0 2 0 4 0 0 0 0 0 0");
    return header + MakeTlv(1, kProfileEncoding) + MakeTlv(2, profile);
}

std::optional<SetInfoContent> ReadSetInfo(std::string_view frame) {
    const auto size = static_cast<std::ptrdiff_t>(frame.size());
    const std::ptrdiff_t firstTlv = kFlapHeaderSize + kSnacHeaderSize;
    // byte 18: low byte of the first TLV's type; 3, 4 and 5 open a request that sets no profile
    if (size - firstTlv < 2) {
        return std::nullopt;
    }
    const auto firstTypeLow = static_cast<std::uint8_t>(frame[static_cast<std::size_t>(firstTlv + 1)]);
    if (firstTypeLow == 3 || firstTypeLow == 4 || firstTypeLow == 5) {
        return std::nullopt;
    }

    SetInfoContent content;
    bool hasProfile = false;
    ByteReader reader(frame, firstTlv);
    while (reader.Ok() && !reader.AtEnd()) {
        const std::ptrdiff_t start = reader.Pos();
        const std::uint16_t type = reader.U16be();          // bytes 1-2: type
        const std::uint16_t length = reader.U16be();        // bytes 3-4: value length
        const std::string_view value = reader.Take(length); // then the value
        if (!reader.Ok()) {
            break;
        }
        if (type == 2) {
            // A server reads the first copy of a TLV; later copies are dropped rather than doubled.
            if (!hasProfile) {
                content.Profile.assign(value);
                hasProfile = true;
            }
        } else if (type != 1) {
            content.Rest.append(
                frame.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(reader.Pos() - start)));
        }
    }
    // A TLV cut short means the frame is not what it claims; it goes on as it came.
    if (!reader.Ok() || !hasProfile) {
        return std::nullopt;
    }
    return content;
}

} // namespace kestrelite
