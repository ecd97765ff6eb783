// The proxy control's slot table and everything its owner calls. The socket notifications are in
// OtsNotifications.cpp.

#include "proxy/Ots.h"

#include <limits>

#include "proxy/FlapCut.h"
#include "proxy/Guarded.h"

namespace kestrelite {
namespace {

constexpr std::int16_t HighestSlotNumber = std::numeric_limits<std::int16_t>::max();
constexpr std::int32_t ListenerTag = -1;
// How far the count of a connection's queued frames may lag behind the queue within one notification.
constexpr std::int64_t FrameCountStep = 4 << 10;

} // namespace

Ots::Ots(SocketFactory& sockets, OtsOwner& owner, OtsLimits limits)
    : sockets_(sockets), owner_(owner), listener_(sockets.CreateSocket()), slots_(1), lsock_(1), rsock_(1), runs_(1),
      budget_(limits.queues), limits_(limits), sweep_(sockets.CreateTimer([this] { SweepDeadlines(); })) {
    listener_->SetHandler(this, ListenerTag);
}

Ots::~Ots() {
    // The owner may be partly gone by now: no events.
    CloseAll();
}

std::int16_t Ots::CreateSock() {
    const std::int16_t highest = HighestSlot();
    for (int i = 1; i <= highest; ++i) {
        if (lsock_[i]->State() != SocketState::Connected) {
            return static_cast<std::int16_t>(i);
        }
    }
    if (highest == HighestSlotNumber) {
        return 0;
    }
    const auto n = static_cast<std::int16_t>(highest + 1);
    slots_.emplace_back();
    runs_.push_back(Run{++nextGeneration_, Phase::AwaitingRequest, false, false});
    lsock_.push_back(sockets_.CreateSocket());
    rsock_.push_back(sockets_.CreateSocket());
    lsock_[n]->SetHandler(this, SocketTag{n, Side::Client}.Encode());
    rsock_[n]->SetHandler(this, SocketTag{n, Side::Server}.Encode());
    return n;
}

void Ots::ResetSock(std::int16_t Index) {
    if (!Holds(Index)) {
        return;
    }
    // Frames collected for the slot were sent before it closes, and are delivered like anything else queued.
    FlushFrames();
    const std::uint64_t generation = runs_[Index].generation;
    EndConnection(Index, generation);
    // A handler of the end may have reset the slot itself, or stopped everything.
    if (!Alive(Index, generation)) {
        return;
    }
    lsock_[Index]->Close();
    rsock_[Index]->Close();
    ForgetQueues(Index);
    SocketSlot& slot = slots_[Index];
    slot.DestHost.clear();
    slot.DestPort = 0;
    runs_[Index] = Run{++nextGeneration_, Phase::AwaitingRequest, false, false};
    EnterPhase(Index, Phase::AwaitingRequest);
}

void Ots::CloseSock(std::int16_t Index) {
    if (!Holds(Index)) {
        return;
    }
    FlushFrames();
    lsock_[Index]->Close();
    rsock_[Index]->Close();
    ResetSock(Index);
}

void Ots::CheckSock(std::int16_t Index) {
    if (Holds(Index) && !BothConnected(Index)) {
        CloseSock(Index);
    }
}

void Ots::SendSock(std::int16_t SockType, std::int16_t Index, Bytes& data) {
    if (!Holds(Index)) {
        return;
    }
    if (BothConnected(Index)) {
        Send(Index, SockType == 0 ? Side::Client : Side::Server, data, Delivery::Now);
        return;
    }
    RaiseClosed(Index, "Connection was unexpectedly closed.");
    CloseSock(Index);
}

void Ots::AIMToServer(std::int16_t Index, Bytes& data) {
    SendFrame(Index, Side::Server, data);
}

void Ots::ServerToAIM(std::int16_t Index, Bytes& data) {
    SendFrame(Index, Side::Client, data);
}

bool Ots::StartListen(std::uint16_t port, std::string& error) {
    return listener_->Listen(port, error);
}

void Ots::StopListen() {
    // Everything is closed before the first event, so a handler finds the table as it will stay.
    for (const std::int16_t index : CloseAll()) {
        owner_.ConnectionClosed(index);
    }
}

bool Ots::IsListening() const {
    return listener_->State() == SocketState::Listening;
}

std::uint16_t Ots::ListeningPort() const {
    return IsListening() ? listener_->LocalPort() : 0;
}

std::int16_t Ots::HighestSlot() const {
    return static_cast<std::int16_t>(slots_.size() - 1);
}

const SocketSlot& Ots::Slot(std::int16_t Index) const {
    return slots_.at(static_cast<std::size_t>(Index));
}

bool Ots::Framed(std::int16_t Index) const {
    return Connection(Index) != 0 && slots_[Index].DestPort == FlapPort;
}

std::int64_t Ots::QueuedBytes(std::int16_t Index) const {
    return budget_.Queued(SocketTag{Index, Side::Client}.Encode()) +
           budget_.Queued(SocketTag{Index, Side::Server}.Encode());
}

Ots::SocketTag Ots::SocketTag::Decode(std::int32_t tag) {
    return {static_cast<std::int16_t>(tag / 2),
            tag % 2 == static_cast<std::int32_t>(Side::Client) ? Side::Client : Side::Server};
}

std::int32_t Ots::SocketTag::Encode() const {
    return index * 2 + static_cast<std::int32_t>(side);
}

Ots::Side Ots::Other(Side side) {
    return side == Side::Client ? Side::Server : Side::Client;
}

void Ots::EnterPhase(std::int16_t Index, Phase phase) {
    runs_[Index].phase = phase;
    // The record's view of the phase: Status -1 until the request is accepted, Granted once the grant went out.
    SocketSlot& slot = slots_[Index];
    slot.Status = phase == Phase::AwaitingRequest ? -1 : 0;
    slot.Granted = phase == Phase::Relaying;
}

Socket& Ots::SocketOf(std::int16_t Index, Side side) {
    return side == Side::Client ? *lsock_[Index] : *rsock_[Index];
}

bool Ots::BothConnected(std::int16_t Index) {
    return lsock_[Index]->State() == SocketState::Connected && rsock_[Index]->State() == SocketState::Connected;
}

void Ots::Raise(std::int16_t Index, std::string text) {
    owner_.SocketEvent(Index, text);
}

void Ots::RaiseClosed(std::int16_t Index, std::string text) {
    const std::uint64_t generation = runs_[Index].generation;
    Raise(Index, std::move(text));
    EndConnection(Index, generation);
}

void Ots::EndConnection(std::int16_t Index, std::uint64_t generation) {
    // Only the connection that ended is reported, and only once; a slot between connections reports nothing.
    if (!Alive(Index, generation) || !runs_[Index].open) {
        return;
    }
    runs_[Index].open = false;
    --openConnections_;
    owner_.ConnectionClosed(Index);
}

std::vector<std::int16_t> Ots::CloseAll() {
    FlushFrames();
    std::vector<std::int16_t> ended;
    for (std::size_t a = 1; a < lsock_.size(); ++a) {
        if (runs_[a].open) {
            ended.push_back(static_cast<std::int16_t>(a));
        }
        lsock_[a]->Close();
        lsock_[a].reset();
        rsock_[a]->Close();
        rsock_[a].reset();
    }
    slots_.resize(1);
    lsock_.resize(1);
    rsock_.resize(1);
    runs_.resize(1);
    openConnections_ = 0;
    budget_.Clear();
    listener_->Close();
    return ended;
}

void Ots::Send(std::int16_t Index, Side towards, std::string_view data, Delivery delivery) {
    // Frames collected before these bytes go first.
    FlushFrames();
    Hand(Index, towards, data, delivery);
}

void Ots::Hand(std::int16_t Index, Side towards, std::string_view data, Delivery delivery) {
    Socket& out = SocketOf(Index, towards);
    const bool sent = delivery == Delivery::Now ? out.SendData(data) : out.QueueData(data);
    if (sent) {
        CountQueued(Index, towards, delivery);
    }
}

void Ots::CountQueued(std::int16_t Index, Side towards, Delivery delivery) {
    Socket& out = SocketOf(Index, towards);
    const QueueBudget::Key key = SocketTag{Index, towards}.Encode();
    const std::int64_t queued = out.BytesQueued();
    const std::int64_t counted = budget_.Queued(key);
    if (queued == 0 && counted == 0) {
        return; // the usual case: the system took everything
    }
    if (queued < counted) {
        CountDrained(Index, towards);
        return;
    }
    // Frames sent together leave together when the notification is done: counting them every few KiB is enough.
    if (delivery == Delivery::Batched && counted > 0 && queued - counted < FrameCountStep) {
        return;
    }
    if (budget_.Filled(key, queued)) {
        // The receiver on this side is slower than the sender on the other, or the program holds too much: stop
        // reading there until the queue drains.
        SocketOf(Index, Other(towards)).PauseReading();
    }
    WatchDrain(Index, towards);
}

void Ots::CountDrained(std::int16_t Index, Side side) {
    const QueueBudget::Key key = SocketTag{Index, side}.Encode();
    ResumeReaders(budget_.Drained(key, SocketOf(Index, side).BytesQueued()));
    WatchDrain(Index, side);
}

void Ots::WatchDrain(std::int16_t Index, Side side) {
    const std::int64_t mark = budget_.DrainMark(SocketTag{Index, side}.Encode());
    if (mark >= 0) {
        SocketOf(Index, side).NotifyWhenDrained(mark);
    }
}

void Ots::ResumeReaders(const std::vector<QueueBudget::Key>& keys) {
    // A key names the socket a queue waits in; the reader that fills it is the other socket of the slot.
    for (const QueueBudget::Key key : keys) {
        const SocketTag at = SocketTag::Decode(static_cast<std::int32_t>(key));
        // A held client stays paused: ReleaseClient resumes it.
        if (Holds(at.index) && !Held(at.index, Other(at.side))) {
            SocketOf(at.index, Other(at.side)).ResumeReading();
        }
    }
}

void Ots::ForgetQueues(std::int16_t Index) {
    ResumeReaders(budget_.Forget(SocketTag{Index, Side::Client}.Encode()));
    ResumeReaders(budget_.Forget(SocketTag{Index, Side::Server}.Encode()));
}

} // namespace kestrelite
