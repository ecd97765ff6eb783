#include "proxy/FlapCut.h"

#include "core/ByteReader.h"

namespace kestrelite {

FlapCut CutFlap(std::string_view head, std::int64_t waiting) {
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
