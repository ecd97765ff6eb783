#pragma once

#include <cstdint>
#include <string_view>

#include "core/ByteReader.h"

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
/// waiting in all what the next cut is. Never throws. Asked once per frame, so it is kept where it inlines.
inline FlapCut CutFlap(std::string_view head, std::int64_t waiting) {
    FlapCut cut;
    if (head.empty() || waiting <= 0) {
        return cut;
    }
    ByteReader reader(head);
    // byte 1: the start marker "*"; any other byte means the stream is not framed here
    if (reader.U8() != '*') {
        cut.result = FlapCut::Result::Raw;
        return cut;
    }
    reader.U8();    // byte 2: channel
    reader.U16be(); // bytes 3-4: sequence number
    // bytes 5-6: data length, big-endian
    const std::int64_t length = reader.U16be();
    if (!reader.Ok() || waiting < FlapHeaderSize) {
        return cut;
    }
    if (waiting - FlapHeaderSize < length) {
        return cut;
    }
    cut.result = FlapCut::Result::Frame;
    cut.size = FlapHeaderSize + length;
    return cut;
}

} // namespace kestrelite
