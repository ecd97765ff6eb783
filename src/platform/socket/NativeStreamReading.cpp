// The receiving side of NativeStream: taking and peeking bytes, announcing them, pausing, and the peer's end.

#include "platform/socket/NativeStream.h"

#include <algorithm>

#include "platform/socket/NativeSocketFactory.h"
#include "platform/socket/SocketCalls.h"

namespace kestrelite {

void NativeStream::GetDataInto(std::string& out, std::int64_t maxBytes) {
    if (read_.TakeInto(out, maxBytes)) {
        UpdateReading(); // the buffer has room again
    }
}

bool NativeStream::MoveInSystemTo(NativeStream& out, std::int64_t maxBytes) {
    if (fd_ < 0 || State() != SocketState::Connected || read_.Buffered() > 0 || out.fd_ < 0 ||
        out.State() != SocketState::Connected || !out.queue_.Empty()) {
        return false;
    }
    // Only bytes already counted as waiting, as with any read (see ReadBuffer::ReadAhead).
    const std::int64_t wanted = maxBytes >= 0 ? std::min(BytesWaiting(), maxBytes) : BytesWaiting();
    if (wanted <= 0 || !factory_.Pipe().Open()) {
        return false;
    }
    SplicePipe::Moved moved = factory_.Pipe().Move(fd_, out.fd_, wanted);
    if (moved.taken == 0) {
        return false;
    }
    read_.TookFromSystem(moved.taken);
    if (!moved.left.empty()) {
        out.queue_.Append(moved.left);
        out.watcher_.SetWriting(true);
    }
    if (moved.error != 0) {
        // Reported through the event loop, as SendData does.
        out.pendingError_ = moved.error;
        out.Post(Step::ReportError);
    }
    return true;
}

void NativeStream::PauseReading() {
    if (fd_ >= 0 && phase_ != Phase::Draining) {
        SetPaused(true);
    }
}

void NativeStream::ResumeReading() {
    if (!paused_) {
        return;
    }
    SetPaused(false);
    UpdateReading();
    Look();
    if (BytesWaiting() > 0) {
        Post(Step::AnnounceWaiting);
    }
}

void NativeStream::SetPaused(bool paused) {
    paused_ = paused;
    read_.SetLimit(paused ? NativeSocketFactory::PausedReadLimit : NativeSocketFactory::ReadLimit);
}

bool NativeStream::WantsReading() const {
    return fd_ >= 0 && phase_ == Phase::Connected && !announcing_ && !read_.Full();
}

void NativeStream::UpdateReading() {
    watcher_.SetReading(WantsReading());
}

void NativeStream::Readable() {
    if (announcing_) {
        // Woken inside a nested event loop of the handler that has these bytes: quiet until it returns.
        UpdateReading();
        return;
    }
    if (State() != SocketState::Connected) {
        return;
    }
    if (paused_) {
        // Bytes that come in meanwhile are kept (up to the paused read limit), so the peer's end is still seen.
        if (Pull()) {
            UpdateReading();
        }
        return;
    }
    if (Look() > 0) {
        Announce(BytesWaiting());
        return;
    }
    // Nothing to read: the peer has ended its stream, or the connection failed.
    const StreamEnd end = ProbeStreamEnd(fd_);
    if (end.kind == StreamEnd::Ended) {
        PeerClosed();
    } else if (end.kind == StreamEnd::Failed) {
        Fail(end.error);
    }
}

void NativeStream::Announce(std::int64_t waiting) {
    const std::weak_ptr<int> alive = life_;
    const std::uint64_t generation = generation_;
    for (;;) {
        read_.StartAnnouncement(waiting);
        // A handler that runs a nested event loop must not be woken again for the bytes it is still handling.
        // The reader is switched off only if that happens (see Readable): switching it off and on again for
        // every announcement would cost the event loop an extra wake-up each time.
        announcing_ = true;
        if (handler_ != nullptr) {
            handler_->OnDataArrival(tag_, waiting);
            if (alive.expired() || generation_ != generation) {
                return;
            }
        }
        announcing_ = false;
        const std::int64_t left = read_.LeftUnread();
        if (paused_ || left <= 0) {
            UpdateReading(); // bytes that came in meanwhile wake the reader again
            return;
        }
        // Bytes left unread leave the system, or the reader would wake for them again and again.
        if (!Pull()) {
            return;
        }
        UpdateReading();
        waiting = BytesWaiting();
        if (waiting <= left) {
            return; // nothing new: the handler waits for more
        }
    }
}

bool NativeStream::Pull() {
    while (!read_.Full()) {
        if (Look() == 0) {
            const StreamEnd end = ProbeStreamEnd(fd_);
            if (end.kind == StreamEnd::BytesArrived) {
                continue; // a byte came in since the count
            }
            if (end.kind == StreamEnd::Ended) {
                PeerClosed();
                return false;
            }
            if (end.kind == StreamEnd::Failed) {
                Fail(end.error);
                return false;
            }
            return true;
        }
        const std::int64_t got = read_.MoveInFromSystem();
        if (got == 0) {
            PeerClosed();
            return false;
        }
        if (got < 0) {
            if (WouldBlock(got)) {
                return true;
            }
            Fail(static_cast<int>(-got));
            return false;
        }
    }
    return true;
}

void NativeStream::PeerClosed() {
    const std::weak_ptr<int> alive = life_;
    const std::uint64_t generation = generation_;
    phase_ = Phase::Draining;
    SetPaused(false);
    drainMark_ = -1;
    UpdateReading();
    // The end was read: every byte before it has left the system, into this stream's memory or to the reader.
    read_.SetSystemBytes(0);
    if (handler_ != nullptr && BytesWaiting() > 0) {
        handler_->OnDataArrival(tag_, BytesWaiting());
        if (alive.expired() || generation_ != generation) {
            return;
        }
    }
    // Kept for the handler, as they were before the close.
    const std::string host = connectHost_;
    const std::uint16_t port = connectPort_;
    Close();
    connectHost_ = host;
    connectPort_ = port;
    if (handler_ != nullptr) {
        handler_->OnClose(tag_);
    }
}

std::int64_t NativeStream::Look() {
    // Only a connected descriptor is asked: a connecting one holds nothing to read yet.
    read_.SetSystemBytes(fd_ >= 0 && State() == SocketState::Connected ? BytesInSystem(fd_) : 0);
    return read_.SystemBytes();
}

} // namespace kestrelite
