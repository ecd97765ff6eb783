#include "platform/socket/SplicePipe.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <unistd.h>

#include "platform/socket/SocketCalls.h"

namespace kestrelite {
namespace {

// As much as one read of a relaying socket takes (NativeSocketFactory::ReadChunk), so one splice moves a whole chunk.
constexpr int PipeSize = 256 << 10;
constexpr unsigned SpliceFlags = SPLICE_F_MOVE | SPLICE_F_NONBLOCK;

} // namespace

SplicePipe::~SplicePipe() {
    CloseDescriptor(read_);
    CloseDescriptor(write_);
}

bool SplicePipe::Open() {
    if (read_ >= 0) {
        return true;
    }
    int ends[2] = {-1, -1};
    if (::pipe2(ends, O_NONBLOCK | O_CLOEXEC) != 0) {
        return false;
    }
    read_ = ends[0];
    write_ = ends[1];
    ::fcntl(write_, F_SETPIPE_SZ, PipeSize); // the default 64 KiB serves too, in more calls
    return true;
}

SplicePipe::Moved SplicePipe::Move(int from, int to, std::int64_t bytes) {
    Moved moved;
    while (moved.taken < bytes && moved.left.empty() && moved.error == 0) {
        const ssize_t in = RetryInterrupted([&] {
            return ::splice(from, nullptr, write_, nullptr, static_cast<std::size_t>(bytes - moved.taken), SpliceFlags);
        });
        if (in <= 0) {
            break; // nothing more for now, the end, or a failure: the source's next wake-up shows which
        }
        moved.taken += in;
        std::int64_t inPipe = in;
        while (inPipe > 0) {
            const ssize_t out = RetryInterrupted(
                [&] { return ::splice(read_, nullptr, to, nullptr, static_cast<std::size_t>(inPipe), SpliceFlags); });
            if (out <= 0) {
                if (out < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                    moved.error = errno;
                }
                break;
            }
            inPipe -= out;
        }
        // The pipe is left empty for the next connection: what the destination did not take goes back to the caller.
        Drain(inPipe, moved.left);
    }
    return moved;
}

void SplicePipe::Drain(std::int64_t bytes, std::string& into) {
    const std::size_t had = into.size();
    into.resize(had + static_cast<std::size_t>(bytes));
    std::size_t filled = had;
    while (filled < into.size()) {
        const ssize_t got = RetryInterrupted([&] { return ::read(read_, into.data() + filled, into.size() - filled); });
        if (got <= 0) {
            break; // cannot happen for bytes the pipe holds
        }
        filled += static_cast<std::size_t>(got);
    }
    into.resize(filled);
}

} // namespace kestrelite
