// The FLAP side of the proxy control: cutting what arrives on a messenger connection into frames, renumbering the
// frames the owner sends, and collecting them so that many small frames reach their socket in one send.

#include "proxy/Ots.h"

#include "proxy/FlapCut.h"
#include "proxy/Guarded.h"

namespace kestrelite {
namespace {

// How much of what waits one look takes to find the frame boundaries in: frames up to this size are copied out of
// the look instead of being taken from the socket one by one.
constexpr std::int64_t FrameWindow = 4 << 10;
// The header put in front of data handed over without one: channel 2, numbers filled in when sent.
constexpr std::string_view FrameTemplate("\x2A\x02\x00\x00\x00\x00", 6);
constexpr std::int64_t MaxFrameData = 65535;
// Collected frames go to their socket once they reach this size, so the budget sees them while a long run of
// frames is handed out, and the collection stays small.
constexpr std::size_t MaxCollected = 64 << 10;

} // namespace

void Ots::PassFrames(std::int16_t Index, Side from) {
    // Frames the owner sends meanwhile are collected and leave together when the frames are handed out.
    frames_.collecting = true;
    try {
        HandOutFrames(Index, from);
    } catch (...) {
        frames_.collecting = false;
        FlushFrames();
        throw;
    }
    frames_.collecting = false;
    FlushFrames();
}

void Ots::HandOutFrames(std::int16_t Index, Side from) {
    Socket& in = SocketOf(Index, from);
    const std::uint64_t generation = slots_[Index].run.generation;
    // Frames are cut from one look at the next few KiB and copied out of it; the bytes handed out leave the socket
    // in one piece when the look is used up or the loop stops, so whatever stops it (a hold, a pause, a close)
    // leaves the rest in the socket, in order.
    std::string window;
    std::size_t handedOut = 0; // bytes at the front of window handed to the owner, still in the socket
    std::int64_t waiting = 0;  // the bytes waiting in the socket when window was taken
    const auto takeHandedOut = [&] {
        if (handedOut > 0) {
            in.GetDataInto(window, static_cast<std::int64_t>(handedOut)); // the look is used up: it takes them
            window.clear();
            handedOut = 0;
        }
    };
    // One buffer for every frame of the loop, so handing out a frame allocates nothing.
    Bytes data = std::move(spare_);
    while (!in.ReadingPaused() && !Held(Index, from)) {
        if (handedOut + FlapHeaderSize > window.size()) {
            takeHandedOut();
            waiting = in.BytesWaiting();
            if (waiting <= 0) {
                break;
            }
            window = in.PeekData(FrameWindow);
        }
        const FlapCut cut =
            CutFlap(std::string_view(window).substr(handedOut), waiting - static_cast<std::int64_t>(handedOut));
        if (cut.result == FlapCut::Result::NeedMore) {
            break;
        }
        if (cut.result == FlapCut::Result::Frame && handedOut + cut.size <= window.size()) {
            data.assign(window, handedOut, static_cast<std::size_t>(cut.size));
            handedOut += static_cast<std::size_t>(cut.size);
        } else {
            // A frame larger than the look, or bytes that are not framed: taken from the socket itself.
            takeHandedOut();
            in.GetDataInto(data, cut.result == FlapCut::Result::Frame ? cut.size : -1);
            window.clear();
        }
        if (cut.result == FlapCut::Result::Frame) {
            if (from == Side::Server) {
                NoteAnnouncement(data); // before the owner, who may change the frame
            }
            from == Side::Client ? owner_.AIMOut(Index, data) : owner_.AIMIn(Index, data);
        } else {
            const std::uint16_t port = slots_[Index].record.DestPort;
            from == Side::Client ? owner_.DataOut(Index, port, data) : owner_.DataIn(Index, port, data);
        }
        // A handler that ended the connection took its socket's bytes with it.
        if (!Alive(Index, generation)) {
            GiveBack(std::move(data));
            return;
        }
    }
    takeHandedOut();
    GiveBack(std::move(data));
}

void Ots::SendFrame(std::int16_t Index, Side towards, Bytes& data) {
    // the frame senders drop every failure
    Guarded([&] {
        if (!Holds(Index)) {
            return;
        }
        // A connection whose frames are being collected was checked at its first one: whatever closes a socket
        // sends the collected frames first, so the collection would be empty.
        if (!Collecting(Index, towards)) {
            CheckSock(Index);
            if (!Holds(Index)) {
                return;
            }
        }
        const bool whole = !data.empty() && data.front() == '*';
        const auto frameSize = static_cast<std::int64_t>(data.size()) + (whole ? 0 : FlapHeaderSize);
        // A header whose fields cannot be written would make the peer misread the stream: such data is dropped.
        if (frameSize < FlapHeaderSize || frameSize - FlapHeaderSize > MaxFrameData) {
            return;
        }
        if (!whole) {
            data.insert(0, FrameTemplate);
        }
        SocketSlot& slot = slots_[Index].record;
        std::uint16_t& seq = towards == Side::Server ? slot.ServerSeq : slot.ClientSeq;
        ++seq; // a plain 16-bit count: 65534, 65535, 0, 1, ...
        const auto length = static_cast<std::uint16_t>(frameSize - FlapHeaderSize);
        // bytes 3-4: sequence number; bytes 5-6: data length; both big-endian
        data[2] = static_cast<char>(seq >> 8);
        data[3] = static_cast<char>(seq & 0xFF);
        data[4] = static_cast<char>(length >> 8);
        data[5] = static_cast<char>(length & 0xFF);
        if (frames_.collecting) {
            Collect(Index, towards, data);
        } else {
            Send(Index, towards, data, Delivery::Batched);
        }
    });
}

bool Ots::Collecting(std::int16_t Index, Side towards) const {
    return !frames_.bytes.empty() && frames_.index == Index && frames_.towards == towards &&
           frames_.generation == slots_[Index].run.generation;
}

void Ots::Collect(std::int16_t Index, Side towards, std::string_view frame) {
    if (!Collecting(Index, towards)) {
        FlushFrames();
        frames_.index = Index;
        frames_.towards = towards;
        frames_.generation = slots_[Index].run.generation;
    }
    frames_.bytes.append(frame);
    if (frames_.bytes.size() >= MaxCollected) {
        FlushFrames();
    }
}

void Ots::FlushFrames() {
    if (frames_.bytes.empty()) {
        return;
    }
    // Emptied before it is handed over, so nothing the hand-over sets off finds these frames still waiting.
    Bytes frames = std::move(frames_.bytes);
    frames_.bytes = std::move(frames_.spare);
    frames_.bytes.clear();
    if (Alive(frames_.index, frames_.generation)) {
        Hand(frames_.index, frames_.towards, frames, Delivery::Now);
    }
    frames_.spare = std::move(frames);
}

} // namespace kestrelite
