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
    : sockets_(sockets), owner_(owner), listener_(sockets.CreateSocket()), slots_(1), budget_(limits.queues),
      limits_(limits), sweep_(sockets.CreateTimer([this] { SweepDeadlines(); })),
      idleSweep_(sockets.CreateTimer([this] { SweepIdle(); })) {
    listener_->SetHandler(this, ListenerTag);
}

Ots::~Ots() {
    // The owner may be partly gone by now: no events.
    CloseAll();
}

std::int16_t Ots::CreateSock() {
    // The lowest slot whose client socket is not connected, as a scan from slot 1 would find it: slots connected
    // since they were noted are dropped on the way.
    while (!freeSlots_.empty()) {
        const std::int16_t lowest = *freeSlots_.begin();
        if (slots_[lowest].client->State() != SocketState::Connected) {
            return lowest;
        }
        freeSlots_.erase(freeSlots_.begin());
    }
    const std::int16_t highest = HighestSlot();
    if (highest == HighestSlotNumber) {
        return 0;
    }
    const auto n = static_cast<std::int16_t>(highest + 1);
    SlotEntry& entry = slots_.emplace_back();
    entry.run = Run{++nextGeneration_, Phase::AwaitingRequest, false, false};
    entry.client = sockets_.CreateSocket();
    entry.server = sockets_.CreateSocket();
    entry.client->SetHandler(this, SocketTag{n, Side::Client}.Encode());
    entry.server->SetHandler(this, SocketTag{n, Side::Server}.Encode());
    MayBeFree(n);
    return n;
}

void Ots::ResetSock(std::int16_t Index) {
    if (!Holds(Index)) {
        return;
    }
    // Frames collected for the slot were sent before it closes, and are delivered like anything else queued.
    FlushFrames();
    const std::uint64_t generation = slots_[Index].run.generation;
    EndConnection(Index, generation);
    // A handler of the end may have reset the slot itself, or stopped everything.
    if (!Alive(Index, generation)) {
        return;
    }
    CloseSide(Index, Side::Client);
    CloseSide(Index, Side::Server);
    ForgetQueues(Index);
    SocketSlot& slot = slots_[Index].record;
    slot.DestHost.clear();
    slot.DestPort = 0;
    slots_[Index].run = Run{++nextGeneration_, Phase::AwaitingRequest, false, false};
    EnterPhase(Index, Phase::AwaitingRequest);
}

void Ots::CloseSock(std::int16_t Index) {
    if (!Holds(Index)) {
        return;
    }
    FlushFrames();
    CloseSide(Index, Side::Client);
    CloseSide(Index, Side::Server);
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
    if (!IsListening()) {
        return listener_->Listen(port, error);
    }
    if (port != 0 && port == listener_->LocalPort()) {
        return true;
    }
    // A new listener beside the old one, which goes only once the new one listens: a port that cannot be had
    // leaves the proxy listening where it did.
    std::unique_ptr<Socket> moved = sockets_.CreateSocket();
    moved->SetHandler(this, ListenerTag);
    if (!moved->Listen(port, error)) {
        return false;
    }
    listener_ = std::move(moved);
    return true;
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
    return slots_.at(static_cast<std::size_t>(Index)).record;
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
    slots_[Index].run.phase = phase;
    // The record's view of the phase: Status -1 until the request is accepted, Granted once the grant went out.
    SocketSlot& slot = slots_[Index].record;
    slot.Status = phase == Phase::AwaitingRequest ? -1 : 0;
    slot.Granted = phase == Phase::Relaying;
}

Socket& Ots::SocketOf(std::int16_t Index, Side side) {
    return side == Side::Client ? *slots_[Index].client : *slots_[Index].server;
}

void Ots::CloseSide(std::int16_t Index, Side side) {
    SocketOf(Index, side).Close();
    if (side == Side::Client) {
        MayBeFree(Index);
    }
}

void Ots::MayBeFree(std::int16_t Index) {
    // A client socket stops being connected only when the proxy closes it (CloseSide) or when the socket layer
    // ends it, which it announces at once by OnClose or OnError: each notes the slot here. While the socket hands
    // out the bytes that came before the peer's end, it still reports connected, so the slot is not free yet.
    freeSlots_.insert(Index);
}

bool Ots::BothConnected(std::int16_t Index) {
    return slots_[Index].client->State() == SocketState::Connected &&
           slots_[Index].server->State() == SocketState::Connected;
}

void Ots::Raise(std::int16_t Index, std::string text) {
    owner_.SocketEvent(Index, text);
}

void Ots::RaiseClosed(std::int16_t Index, std::string text) {
    const std::uint64_t generation = slots_[Index].run.generation;
    Raise(Index, std::move(text));
    EndConnection(Index, generation);
}

void Ots::EndConnection(std::int16_t Index, std::uint64_t generation) {
    // Only the connection that ended is reported, and only once; a slot between connections reports nothing.
    if (!Alive(Index, generation) || !slots_[Index].run.open) {
        return;
    }
    slots_[Index].run.open = false;
    --openConnections_;
    owner_.ConnectionClosed(Index);
}

std::vector<std::int16_t> Ots::CloseAll() {
    FlushFrames();
    std::vector<std::int16_t> ended;
    for (std::size_t a = 1; a < slots_.size(); ++a) {
        SlotEntry& entry = slots_[a];
        if (entry.run.open) {
            ended.push_back(static_cast<std::int16_t>(a));
        }
        entry.client->Close();
        entry.client.reset();
        entry.server->Close();
        entry.server.reset();
    }
    slots_.resize(1);
    freeSlots_.clear();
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
        // The usual case: the system took everything. While the budget is spent, that earns this side its share.
        if (budget_.Spent()) {
            budget_.Passed(key);
        }
        return;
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
