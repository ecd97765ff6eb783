#include "platform/socket/ReadBuffer.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace kestrelite {

ReadBuffer::ReadBuffer(Sizes sizes, SystemRead read, SystemRead peek)
    : sizes_(sizes), read_(std::move(read)), peek_(std::move(peek)) {}

std::int64_t ReadBuffer::Waiting() const {
    // What the system holds counts up to one chunk: one read never takes more, which bounds what the proxy holds.
    return Buffered() + std::min(system_, sizes_.chunk);
}

bool ReadBuffer::TakeInto(std::string& out, std::int64_t maxBytes) {
    if (maxBytes > 0 && maxBytes <= Buffered()) {
        // A piece already in memory (a frame, a header): no look at the system, no filling of out.
        const bool wasFull = Full();
        out.assign(bytes_, start_, static_cast<std::size_t>(maxBytes));
        Consume(static_cast<std::size_t>(maxBytes));
        taken_ += maxBytes;
        return wasFull;
    }
    std::int64_t n = Waiting();
    if (maxBytes >= 0) {
        n = std::min(n, maxBytes);
    }
    // resize only fills the part that grows: a reused buffer of the usual read size is not touched twice
    out.resize(static_cast<std::size_t>(std::max<std::int64_t>(n, 0)));
    if (n <= 0) {
        return false;
    }
    const std::size_t wanted = out.size();
    if (n > Buffered() && n <= sizes_.smallRead && Waiting() > n) {
        // Small pieces (frames, headers) are served from one larger read instead of a system call each.
        ReadAhead();
    }
    const std::size_t fromBuffer = std::min(wanted, static_cast<std::size_t>(Buffered()));
    bool wasFull = false;
    if (fromBuffer > 0) {
        wasFull = Full();
        std::memcpy(out.data(), bytes_.data() + start_, fromBuffer);
        Consume(fromBuffer);
    }
    std::size_t filled = fromBuffer;
    while (filled < wanted) {
        const std::int64_t got = read_(out.data() + filled, wanted - filled);
        if (got <= 0) {
            break; // an end or an error shows at the next wake-up of the reader
        }
        filled += static_cast<std::size_t>(got);
        system_ = std::max<std::int64_t>(system_ - got, 0);
    }
    out.resize(filled);
    taken_ += static_cast<std::int64_t>(filled);
    return wasFull;
}

std::string ReadBuffer::Peek(std::int64_t maxBytes) {
    if (maxBytes > 0 && maxBytes <= Buffered()) {
        return bytes_.substr(start_, static_cast<std::size_t>(maxBytes));
    }
    const std::int64_t n = std::min(Waiting(), maxBytes);
    if (n <= 0) {
        return {};
    }
    if (n > Buffered() && n <= sizes_.smallRead) {
        ReadAhead();
    }
    const auto wanted = static_cast<std::size_t>(n);
    std::string out = bytes_.substr(start_, wanted);
    if (out.size() < wanted) {
        const std::size_t have = out.size();
        out.resize(wanted);
        const std::int64_t got = peek_(out.data() + have, wanted - have);
        out.resize(have + static_cast<std::size_t>(std::max<std::int64_t>(got, 0)));
    }
    return out;
}

std::int64_t ReadBuffer::MoveInFromSystem() {
    DropTakenBytes();
    const std::size_t have = bytes_.size();
    const std::int64_t room = sizes_.limit - static_cast<std::int64_t>(have);
    bytes_.resize(have + static_cast<std::size_t>(std::min(system_, room)));
    const std::int64_t got = read_(bytes_.data() + have, bytes_.size() - have);
    const std::int64_t moved = std::max<std::int64_t>(got, 0);
    bytes_.resize(have + static_cast<std::size_t>(moved));
    system_ = std::max<std::int64_t>(system_ - moved, 0);
    return got;
}

void ReadBuffer::StartAnnouncement(std::int64_t announced) {
    announced_ = announced;
    taken_ = 0;
}

void ReadBuffer::Clear() {
    std::string().swap(bytes_);
    start_ = 0;
    system_ = 0;
    announced_ = 0;
    taken_ = 0;
}

void ReadBuffer::ReadAhead() {
    // Only bytes already counted as waiting: bytes that came in since would sit in the buffer, where the reader
    // cannot see them, and a handler that took what it was told of would never hear of them.
    DropTakenBytes();
    if (std::min(system_, sizes_.limit - Buffered()) > 0) {
        MoveInFromSystem(); // an end or an error shows at the next wake-up of the reader
    }
}

void ReadBuffer::Consume(std::size_t n) {
    start_ += n;
    if (start_ == bytes_.size()) {
        std::string().swap(bytes_);
        start_ = 0;
    }
}

void ReadBuffer::DropTakenBytes() {
    if (start_ > 0) {
        bytes_.erase(0, start_);
        start_ = 0;
    }
}

} // namespace kestrelite
