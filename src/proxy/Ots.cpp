#include "proxy/Ots.h"

#include <exception>
#include <limits>

#include "proxy/FlapCut.h"
#include "proxy/Socks4Request.h"

namespace kestrelite {
namespace {

constexpr std::uint16_t FlapPort = 5190;
constexpr std::int16_t HighestSlotNumber = std::numeric_limits<std::int16_t>::max();
constexpr std::int32_t ListenerTag = -1;
// The header put in front of data handed over without one: channel 2, numbers filled in when sent.
constexpr std::string_view FrameTemplate("\x2A\x02\x00\x00\x00\x00", 6);
constexpr std::int64_t MaxFrameData = 65535;
constexpr std::size_t MaxSpareBuffers = 4;
constexpr std::size_t MaxSpareCapacity = 1 << 20;

} // namespace

// Marks one side of a slot busy while its bytes are handed out; clears the mark only if the slot still carries
// the same connection (StopListen or a reset in a handler may have replaced it).
class Ots::BusyGuard {
public:
    BusyGuard(Ots& ots, std::int16_t index, Side side)
        : ots_(ots), index_(index), side_(static_cast<int>(side)), generation_(ots.runs_[index].generation) {
        bool& busy = ots_.runs_[index_].busy[side_];
        entered_ = !busy;
        busy = true;
    }
    ~BusyGuard() {
        if (entered_ && ots_.Alive(index_, generation_)) {
            ots_.runs_[index_].busy[side_] = false;
        }
    }
    BusyGuard(const BusyGuard&) = delete;
    BusyGuard& operator=(const BusyGuard&) = delete;

    /// False when the side was busy already (a nested call that must leave the bytes to the outer one).
    bool Entered() const { return entered_; }

private:
    Ots& ots_;
    std::int16_t index_;
    int side_;
    std::uint64_t generation_;
    bool entered_ = false;
};

Ots::Ots(SocketFactory& sockets, OtsOwner& owner)
    : sockets_(sockets), owner_(owner), listener_(sockets.CreateSocket()), slots_(1), lsock_(1), rsock_(1), runs_(1) {
    listener_->SetHandler(this, ListenerTag);
}

Ots::~Ots() {
    StopListen();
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
    runs_.push_back(Run{++nextGeneration_, {false, false}});
    lsock_.push_back(sockets_.CreateSocket());
    rsock_.push_back(sockets_.CreateSocket());
    lsock_[n]->SetHandler(this, n * 2 + static_cast<std::int32_t>(Side::Client));
    rsock_[n]->SetHandler(this, n * 2 + static_cast<std::int32_t>(Side::Server));
    return n;
}

void Ots::ResetSock(std::int16_t Index) {
    if (!Holds(Index)) {
        return;
    }
    lsock_[Index]->Close();
    rsock_[Index]->Close();
    SocketSlot& slot = slots_[Index];
    slot.DestHost.clear();
    slot.DestPort = 0;
    slot.Status = -1;
    slot.Granted = false;
    runs_[Index] = Run{++nextGeneration_, {false, false}};
}

void Ots::CloseSock(std::int16_t Index) {
    if (!Holds(Index)) {
        return;
    }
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
    Raise(Index, "Connection was unexpectedly closed.");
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
    for (std::size_t a = 1; a < lsock_.size(); ++a) {
        lsock_[a]->Close();
        lsock_[a].reset();
        rsock_[a]->Close();
        rsock_[a].reset();
    }
    slots_.resize(1);
    lsock_.resize(1);
    rsock_.resize(1);
    runs_.resize(1);
    listener_->Close();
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

bool Ots::Holds(std::int16_t Index) const {
    return Index >= 1 && static_cast<std::size_t>(Index) < slots_.size();
}

bool Ots::Alive(std::int16_t Index, std::uint64_t generation) const {
    return Holds(Index) && runs_[Index].generation == generation;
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

void Ots::OnConnectionRequest(std::int32_t, std::int64_t requestId) {
    try {
        const std::int16_t n = CreateSock();
        if (n == 0) {
            return; // every slot number is taken: the request is left unaccepted, which closes it
        }
        ResetSock(n);
        lsock_[n]->Close();
        lsock_[n]->Accept(requestId);
    } catch (const std::exception&) {
        // a connection that cannot be taken in is closed by the socket layer
    }
}

void Ots::OnDataArrival(std::int32_t tag, std::int64_t) {
    const auto index = static_cast<std::int16_t>(tag / 2);
    if (!Holds(index)) {
        return;
    }
    if (tag % 2 == static_cast<std::int32_t>(Side::Client)) {
        ClientData(index);
    } else {
        ServerData(index);
    }
}

void Ots::ClientData(std::int16_t Index) {
    BusyGuard guard(*this, Index, Side::Client);
    if (!guard.Entered()) {
        return;
    }
    try {
        if (slots_[Index].Status == -1) {
            Handshake(Index);
            return;
        }
        // Bytes sent before the grant wait in the socket until the server connection is up.
        if (!slots_[Index].Granted) {
            return;
        }
        CheckSock(Index);
        if (!Holds(Index) || !BothConnected(Index)) {
            return;
        }
        PassOn(Index, Side::Client);
    } catch (const std::exception& e) {
        if (Holds(Index)) {
            Raise(Index, std::string("Local Socking Failure: ") + e.what());
        }
    }
}

void Ots::ServerData(std::int16_t Index) {
    BusyGuard guard(*this, Index, Side::Server);
    if (!guard.Entered()) {
        return;
    }
    try {
        if (!slots_[Index].Granted) {
            return;
        }
        CheckSock(Index);
        if (!Holds(Index) || !BothConnected(Index)) {
            return;
        }
        PassOn(Index, Side::Server);
    } catch (const std::exception& e) {
        if (Holds(Index)) {
            Raise(Index, std::string("Remote Socking Failure: ") + e.what());
        }
    }
}

void Ots::Handshake(std::int16_t Index) {
    Socket& in = *lsock_[Index];
    const Socks4Request request = ParseSocks4Request(in.PeekData(8 + MaxUserIdLength + 1), MaxUserIdLength);
    switch (request.result) {
    case Socks4Request::Result::NeedMore:
        return;
    case Socks4Request::Result::NotConnect:
        // not a request we serve: dropped without a reply, and the next bytes are read as a request again
        in.GetData();
        return;
    case Socks4Request::Result::UserIdTooLong:
        Raise(Index, "Local Socking Failure: SOCKS4 user id longer than " + std::to_string(MaxUserIdLength) + " bytes");
        CloseSock(Index);
        return;
    case Socks4Request::Result::Complete:
        break;
    }
    // Only the request is taken: bytes behind it stay in the socket for the relay.
    in.GetData(request.size);
    const std::uint64_t generation = runs_[Index].generation;
    Raise(Index, "Connecting: " + request.destHost);
    if (!Alive(Index, generation)) {
        return;
    }
    SocketSlot& slot = slots_[Index];
    slot.Status = 0;
    slot.DestPort = request.destPort;
    slot.DestHost = request.destHost;
    slot.DestBytes = request.destBytes;
    rsock_[Index]->Close();
    rsock_[Index]->Connect(slot.DestHost, slot.DestPort);
}

void Ots::PassOn(std::int16_t Index, Side from) {
    Socket& in = SocketOf(Index, from);
    const std::uint64_t generation = runs_[Index].generation;
    const std::uint16_t port = slots_[Index].DestPort;
    const bool framed = from == Side::Client ? port == FlapPort : in.RemotePort() == FlapPort;
    while (!in.ReadingPaused()) {
        const std::int64_t waiting = in.BytesWaiting();
        if (waiting <= 0) {
            return;
        }
        FlapCut cut;
        if (framed) {
            cut = CutFlap(in.PeekData(FlapHeaderSize), waiting);
            if (cut.result == FlapCut::Result::NeedMore) {
                return;
            }
        } else {
            cut.result = FlapCut::Result::Raw;
        }
        Bytes data = TakeBuffer();
        in.GetDataInto(data, cut.result == FlapCut::Result::Frame ? cut.size : -1);
        if (cut.result == FlapCut::Result::Frame) {
            from == Side::Client ? owner_.AIMOut(Index, data) : owner_.AIMIn(Index, data);
        } else {
            from == Side::Client ? owner_.DataOut(Index, port, data) : owner_.DataIn(Index, port, data);
        }
        GiveBack(std::move(data));
        if (!Alive(Index, generation)) {
            return;
        }
        if (!framed) {
            return; // raw bytes go on in the chunks in which they were read: one arrival, one event
        }
    }
}

Bytes Ots::TakeBuffer() {
    if (spare_.empty()) {
        return {};
    }
    Bytes buffer = std::move(spare_.back());
    spare_.pop_back();
    return buffer;
}

void Ots::GiveBack(Bytes&& buffer) {
    // A handler nested in another (a nested event loop) needs a buffer of its own; a few cover any real depth.
    if (spare_.size() < MaxSpareBuffers && buffer.capacity() <= MaxSpareCapacity) {
        spare_.push_back(std::move(buffer));
    }
}

void Ots::SendFrame(std::int16_t Index, Side towards, Bytes& data) {
    try {
        if (!Holds(Index)) {
            return;
        }
        CheckSock(Index);
        if (!Holds(Index)) {
            return;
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
        SocketSlot& slot = slots_[Index];
        std::uint16_t& seq = towards == Side::Server ? slot.ServerSeq : slot.ClientSeq;
        ++seq; // a plain 16-bit count: 65534, 65535, 0, 1, ...
        const auto length = static_cast<std::uint16_t>(frameSize - FlapHeaderSize);
        // bytes 3-4: sequence number; bytes 5-6: data length; both big-endian
        data[2] = static_cast<char>(seq >> 8);
        data[3] = static_cast<char>(seq & 0xFF);
        data[4] = static_cast<char>(length >> 8);
        data[5] = static_cast<char>(length & 0xFF);
        Send(Index, towards, data, Delivery::Batched);
    } catch (const std::exception&) {
        // the frame senders drop every failure
    }
}

void Ots::Send(std::int16_t Index, Side towards, std::string_view data, Delivery delivery) {
    Socket& out = SocketOf(Index, towards);
    const bool sent = delivery == Delivery::Now ? out.SendData(data) : out.QueueData(data);
    if (!sent || out.BytesQueued() <= HighWaterMark) {
        return;
    }
    // The receiver on this side is slower than the sender on the other: stop reading there until it catches up.
    Socket& in = SocketOf(Index, towards == Side::Client ? Side::Server : Side::Client);
    if (!in.ReadingPaused()) {
        in.PauseReading();
        out.NotifyWhenDrained(LowWaterMark);
    }
}

void Ots::OnConnect(std::int32_t tag) {
    const auto index = static_cast<std::int16_t>(tag / 2);
    if (!Holds(index) || tag % 2 != static_cast<std::int32_t>(Side::Server)) {
        return;
    }
    try {
        CheckSock(index);
        if (!Holds(index)) {
            return;
        }
        const std::uint64_t generation = runs_[index].generation;
        SocketSlot& slot = slots_[index];
        slot.Granted = BothConnected(index);
        // byte 1: reply version 0; byte 2: 0x5A, request granted; bytes 3-8: destination port and address
        Bytes reply = Bytes("\x00\x5A", 2) + slot.DestBytes;
        SendSock(0, index, reply);
        // Bytes that came behind the request, or before the grant, go on now.
        if (Alive(index, generation) && slots_[index].Granted && lsock_[index]->BytesWaiting() > 0) {
            ClientData(index);
        }
    } catch (const std::exception&) {
        // a connect notification that fails leaves the slot to CheckSock
    }
}

void Ots::OnClose(std::int32_t tag) {
    const auto index = static_cast<std::int16_t>(tag / 2);
    if (!Holds(index)) {
        return;
    }
    try {
        const bool client = tag % 2 == static_cast<std::int32_t>(Side::Client);
        const std::uint64_t generation = runs_[index].generation;
        Raise(index, client ? "Local Socket Closed" : "Remote Socket Closed");
        if (!Alive(index, generation)) {
            return;
        }
        SocketOf(index, client ? Side::Server : Side::Client).Close();
        ResetSock(index);
    } catch (const std::exception&) {
        // a close notification that fails leaves the slot to CheckSock
    }
}

void Ots::OnError(std::int32_t tag, int, const std::string& description) {
    const auto index = static_cast<std::int16_t>(tag / 2);
    if (!Holds(index)) {
        return;
    }
    try {
        if (tag % 2 == static_cast<std::int32_t>(Side::Client)) {
            // A client connection that died through an error is treated as closed, so its server side goes too.
            if (lsock_[index]->State() != SocketState::Connected) {
                OnClose(tag);
            }
            return;
        }
        const std::uint64_t generation = runs_[index].generation;
        Raise(index, "Socket Error: " + description + " (" + rsock_[index]->RemoteHostIP() + ")");
        if (!Alive(index, generation)) {
            return;
        }
        if (slots_[index].Status == 0 && !slots_[index].Granted) {
            // byte 1: reply version 0; byte 2: 0x5B, request rejected or failed; bytes 3-8: as asked
            lsock_[index]->SendData(Bytes("\x00\x5B", 2) + slots_[index].DestBytes);
        }
        CloseSock(index);
    } catch (const std::exception&) {
        // an error notification that fails leaves the slot to CheckSock
    }
}

void Ots::OnSendDrained(std::int32_t tag) {
    const auto index = static_cast<std::int16_t>(tag / 2);
    if (!Holds(index)) {
        return;
    }
    const Side drained = tag % 2 == static_cast<std::int32_t>(Side::Client) ? Side::Client : Side::Server;
    SocketOf(index, drained == Side::Client ? Side::Server : Side::Client).ResumeReading();
}

} // namespace kestrelite
