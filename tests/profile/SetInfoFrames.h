#pragma once

// Builders for the client frames that the capture tests feed in.

#include <string>
#include <string_view>

#include "core/Bytes.h"

namespace kestrelite::frames {

/// The 31-byte encoding that the messenger client puts in its TLV 1.
inline const Bytes ClientEncoding = "text/x-aolrtf; charset=us-ascii";

/// A TLV of any type (the library's MakeTlv only takes types up to 32767).
inline Bytes Tlv(unsigned type, std::string_view value) {
    return Bytes{static_cast<char>(type >> 8), static_cast<char>(type & 0xFF)} + LengthAndValue(value);
}

/// A channel-2 FLAP frame carrying SNAC family 2, subtype 4 and the given TLVs.
inline Bytes SetInfoFrame(std::string_view tlvs, unsigned char familyHigh = 0) {
    const Bytes snac = Bytes{static_cast<char>(familyHigh), 2, 0, 4, 0, 0, 0, 0, 0, 0} + Bytes(tlvs);
    return Bytes{'*', 2, 0x12, 0x34} + WordToBytes(static_cast<std::int32_t>(snac.size())) + snac;
}

/// The usual client request: TLV 1 with the 31-byte encoding, then TLV 2 with the profile, then extra TLVs.
inline Bytes ProfileFrame(std::string_view profile, std::string_view after = {}) {
    return SetInfoFrame(Tlv(1, ClientEncoding) + Tlv(2, profile) + Bytes(after));
}

} // namespace kestrelite::frames
