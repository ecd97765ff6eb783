#pragma once

#include <cstdint>
#include <string_view>

namespace kestrelite {

/// What the bytes waiting at a frame boundary of a FLAP stream hold.
struct FlapCut {
    enum class Result {
        NeedMore, // nothing waits, or the header or the frame has not fully arrived
        Raw,      // the first byte is not "*": everything waiting goes on unchanged
        Frame,    // one whole frame of size bytes, header included, is waiting
    };

    Result result = Result::NeedMore;
    /// For Frame, the frame's size in bytes (6 + its data length).
    std::int64_t size = 0;
};

/// The length of a FLAP frame's header.
inline constexpr std::int64_t FlapHeaderSize = 6;

/// Decides from the first bytes waiting (at most the 6 header bytes are looked at) and the number of bytes
/// waiting in all what the next cut is. Never throws.
FlapCut CutFlap(std::string_view head, std::int64_t waiting);

} // namespace kestrelite
