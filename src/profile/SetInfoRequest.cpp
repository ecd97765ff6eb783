#include "profile/SetInfoRequest.h"

#include <cstddef>
#include <cstdint>

#include "core/ByteReader.h"

namespace kestrelite {
namespace {

// The profile text's encoding that every request the program sends declares: 33 bytes.
constexpr std::string_view ProfileEncoding = "text/x-aolrtf; charset=\"us-ascii\"";

constexpr std::ptrdiff_t FlapHeaderSize = 6;
constexpr std::ptrdiff_t SnacHeaderSize = 10;

} // namespace

Bytes BuildSetInfo(std::string_view profile) {
    // family 2, subtype 4, flags 0, request id 0
    static const Bytes header = NumbersToBytes("0 2 0 4 0 0 0 0 0 0");
    return header + MakeTlv(1, ProfileEncoding) + MakeTlv(2, profile);
}

std::optional<SetInfoContent> ReadSetInfo(std::string_view frame) {
    const auto size = static_cast<std::ptrdiff_t>(frame.size());
    const std::ptrdiff_t firstTlv = FlapHeaderSize + SnacHeaderSize;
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
    ByteReader reader(frame);
    reader.Take(firstTlv); // the FLAP and SNAC headers
    while (reader.Ok() && reader.Left() > 0) {
        const std::int64_t start = reader.Position();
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
                frame.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(reader.Position() - start)));
        }
    }
    // A TLV cut short means the frame is not what it claims; it goes on as it came.
    if (!reader.Ok() || !hasProfile) {
        return std::nullopt;
    }
    return content;
}

std::optional<std::string> ProfileOfRequest(std::string_view request) {
    ByteReader reader(request);
    const std::uint16_t family = reader.U16be();
    const std::uint16_t subtype = reader.U16be();
    reader.Take(SnacHeaderSize - 4); // flags and request id
    if (!reader.Ok() || family != 2 || subtype != 4) {
        return std::nullopt;
    }
    std::optional<std::string> profile;
    while (reader.Ok() && reader.Left() > 0) {
        const std::uint16_t type = reader.U16be();
        const std::uint16_t length = reader.U16be();
        const std::string_view value = reader.Take(length);
        if (reader.Ok() && type == 2 && !profile) {
            profile.emplace(value);
        }
    }
    return reader.Ok() ? profile : std::nullopt;
}

} // namespace kestrelite
