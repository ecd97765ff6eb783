// The proxy control's time limits: a client must send its SOCKS4 request, and the destination must be looked up
// (when named by host) and answer the connect, within the times OtsLimits gives; a request that waits for the
// lookup of a name a server announced goes on when its wait is over; one coarse sweep over the slots, running only
// while some connection waits for one of these, turns away those that took too long. A second, rarer sweep closes
// the raw connections over which nothing has passed for too long.

#include <algorithm>

#include "proxy/Guarded.h"
#include "proxy/Ots.h"

namespace kestrelite {

void Ots::StartDeadline(std::int16_t Index) {
    Run& run = slots_[Index].run;
    const std::int64_t limit = run.phase == Phase::AwaitingRequest ? limits_.handshakeMilliseconds
                               : run.phase == Phase::Announcing    ? limits_.announcementWaitMilliseconds
                                                                   : limits_.connectMilliseconds;
    run.deadline = sockets_.NowMilliseconds() + limit;
    if (!sweep_->Running()) {
        const std::int64_t shortest = std::min(
            {limits_.handshakeMilliseconds, limits_.connectMilliseconds, limits_.announcementWaitMilliseconds});
        sweep_->Start(std::clamp<std::int64_t>(shortest, 1, MaxSweepInterval));
    }
}

bool Ots::AnyDeadline() const {
    return std::any_of(slots_.begin() + 1, slots_.end(),
                       [](const SlotEntry& entry) { return entry.run.open && entry.run.phase != Phase::Relaying; });
}

void Ots::SweepDeadlines() {
    // a time-out that fails leaves the slot to the next sweep
    Guarded([&] {
        const std::int64_t now = sockets_.NowMilliseconds();
        // A handler of a time-out may change the table, even empty it: its size is read anew each time.
        for (std::size_t a = 1; a < slots_.size(); ++a) {
            const Run& run = slots_[a].run;
            if (run.open && run.phase != Phase::Relaying && run.deadline <= now) {
                TimeOut(static_cast<std::int16_t>(a));
            }
        }
    });
    if (!AnyDeadline()) {
        sweep_->Stop();
    }
}

void Ots::TimeOut(std::int16_t Index) {
    switch (slots_[Index].run.phase) {
    case Phase::AwaitingRequest:
        RaiseAndClose(Index, "Local Socking Failure: SOCKS4 request not received in time");
        return;
    case Phase::Announcing:
        // The lookup is slow: the request goes on as what is known of the destination now.
        ConnectAnnounced(Index);
        return;
    case Phase::LookingUp:
        Reject(Index, "Socket Error: Host lookup timed out (" + slots_[Index].run.hostName + ")");
        return;
    case Phase::Connecting:
        // The same words as when the system gives up on the connect itself.
        Reject(Index, "Socket Error: Connection timed out (" + slots_[Index].record.DestHost + ")");
        return;
    case Phase::Relaying:
        return;
    }
}

void Ots::NoteActivity(std::int16_t Index) {
    slots_[Index].run.lastActive = sockets_.NowMilliseconds();
}

void Ots::StartIdleSweep() {
    if (!idleSweep_->Running()) {
        idleSweep_->Start(std::clamp<std::int64_t>(limits_.idleMilliseconds, 1, MaxIdleSweepInterval));
    }
}

void Ots::SweepIdle() {
    // an idle close that fails leaves the slot to the next sweep
    Guarded([&] {
        const std::int64_t activeSince = sockets_.NowMilliseconds() - limits_.idleMilliseconds;
        // A handler of a close may change the table, even empty it: its size is read anew each time.
        for (std::size_t a = 1; a < slots_.size(); ++a) {
            const auto index = static_cast<std::int16_t>(a);
            const Run& run = slots_[a].run;
            // Waiting for the request or the server has its own limit; the messenger keeps its connections alive.
            if (run.open && run.phase == Phase::Relaying && run.lastActive <= activeSince && !Framed(index)) {
                RaiseAndClose(index, "Socket Error: Connection idle too long (" + slots_[a].record.DestHost + ")");
            }
        }
    });
    if (openConnections_ == 0) {
        idleSweep_->Stop();
    }
}

void Ots::RaiseAndClose(std::int16_t Index, std::string text) {
    const std::uint64_t generation = slots_[Index].run.generation;
    Raise(Index, std::move(text));
    if (Alive(Index, generation)) {
        CloseSock(Index);
    }
}

void Ots::Reject(std::int16_t Index, std::string text) {
    const std::uint64_t generation = slots_[Index].run.generation;
    Raise(Index, std::move(text));
    if (!Alive(Index, generation)) {
        return;
    }
    // byte 1: reply version 0; byte 2: 0x5B, request rejected or failed; bytes 3-8: destination port and address
    slots_[Index].client->SendData(Bytes("\x00\x5B", 2) + slots_[Index].record.DestBytes);
    CloseSock(Index);
}

} // namespace kestrelite
