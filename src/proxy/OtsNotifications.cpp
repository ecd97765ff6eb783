// The proxy control's socket notifications: taking in connections, the SOCKS4 handshake, relaying what arrives
// and the ends of connections. Each notification is one exception boundary (Guarded). The slot table and what
// the owner calls are in Ots.cpp.

#include "proxy/Ots.h"

#include <utility>

#include "proxy/DestinationAddress.h"
#include "proxy/FlapCut.h"
#include "proxy/Guarded.h"
#include "proxy/SelfDestination.h"
#include "proxy/Socks4Request.h"

namespace kestrelite {
namespace {

constexpr std::size_t MaxSpareCapacity = 1 << 20;

// What starts the status text of a failure while handling the bytes of the client or of the server.
constexpr const char* LocalFailure = "Local Socking Failure: ";
constexpr const char* RemoteFailure = "Remote Socking Failure: ";

} // namespace

void Ots::OnConnectionRequest(std::int32_t, std::int64_t requestId) {
    // a connection that cannot be taken in is closed by the socket layer
    Guarded([&] {
        // With as many connections as allowed, the one idle longest that is not the messenger's makes room; with
        // none such, or every slot number taken, the request is left unaccepted, which closes it.
        if (openConnections_ >= limits_.maxConnections && !MakeRoom()) {
            return;
        }
        const std::int16_t n = CreateSock();
        if (n == 0) {
            return;
        }
        ResetSock(n);
        CloseSide(n, Side::Client);
        // From here until its end is reported, the slot carries this connection.
        slots_[n].run.open = slots_[n].client->Accept(requestId);
        if (slots_[n].run.open) {
            ++openConnections_;
            NoteActivity(n);
            StartDeadline(n);
            StartIdleSweep();
        }
    });
}

void Ots::OnDataArrival(std::int32_t tag, std::int64_t) {
    const SocketTag at = SocketTag::Decode(tag);
    if (Holds(at.index)) {
        NoteActivity(at.index);
        DataFrom(at.index, at.side);
    }
}

void Ots::DataFrom(std::int16_t Index, Side from) {
    Guarded(
        [&] {
            switch (slots_[Index].run.phase) {
            case Phase::AwaitingRequest:
                // The client's first bytes are its request; nothing comes from a server not yet connected.
                if (from == Side::Client) {
                    Handshake(Index);
                }
                return;
            case Phase::Announcing:
            case Phase::LookingUp:
            case Phase::Connecting:
                // Bytes sent before the grant wait in the socket until the server connection is up.
                return;
            case Phase::Relaying:
                break;
            }
            CheckSock(Index);
            if (!Holds(Index) || !BothConnected(Index)) {
                return;
            }
            PassOn(Index, from);
        },
        [&](const std::exception& e) {
            if (Holds(Index)) {
                Raise(Index, std::string(from == Side::Client ? LocalFailure : RemoteFailure) + e.what());
            }
        });
}

void Ots::Handshake(std::int16_t Index) {
    Socket& in = *slots_[Index].client;
    constexpr std::int64_t LongestRequest = 8 + MaxUserIdLength + 1 + Socks4Request::MaxHostNameLength + 1;
    const Socks4Request request = ParseSocks4Request(in.PeekData(LongestRequest), MaxUserIdLength);
    switch (request.result) {
    case Socks4Request::Result::NeedMore:
        return;
    case Socks4Request::Result::NotConnect:
        // not a request we serve: dropped without a reply, and the next bytes are read as a request again
        in.GetData();
        return;
    case Socks4Request::Result::UserIdTooLong:
        Raise(Index,
              std::string(LocalFailure) + "SOCKS4 user id longer than " + std::to_string(MaxUserIdLength) + " bytes");
        CloseSock(Index);
        return;
    case Socks4Request::Result::HostNameTooLong:
        Raise(Index, std::string(LocalFailure) + "SOCKS4a host name longer than " +
                         std::to_string(Socks4Request::MaxHostNameLength) + " bytes");
        CloseSock(Index);
        return;
    case Socks4Request::Result::Complete:
        break;
    }
    // Only the request is taken: bytes behind it stay in the socket for the relay.
    in.GetData(request.size);
    if (LeadsBackToProxy(request.destBytes, ListeningPort())) {
        slots_[Index].record.DestBytes = request.destBytes;
        Reject(Index, "Refused: the destination is this proxy");
        return;
    }
    if (request.byName && !IsPrintableHostName(request.hostName)) {
        slots_[Index].record.DestBytes = request.destBytes;
        Reject(Index, "Refused: the SOCKS4a host name holds a control character or a blank");
        return;
    }
    if (!request.byName && InThisNetwork(request.destAddress)) {
        slots_[Index].record.DestBytes = request.destBytes;
        Reject(Index, "Refused: " + request.destHost + " is not an address to connect to");
        return;
    }
    const std::uint64_t generation = slots_[Index].run.generation;
    Raise(Index, "Connecting: " + (request.byName ? request.hostName : request.destHost));
    if (!Alive(Index, generation)) {
        return;
    }
    SocketSlot& slot = slots_[Index].record;
    slot.DestPort = request.destPort;
    slot.DestBytes = request.destBytes;
    Run& run = slots_[Index].run;
    run.address = request.destAddress;
    run.hostName = request.hostName;
    // A server may just have named this address by a name whose lookup is under way: the answer tells.
    if (!request.byName && MessengerDestination(Index) == MessengerReason::None &&
        announced_.Resolving(request.destPort, sockets_.NowMilliseconds())) {
        EnterPhase(Index, Phase::Announcing);
        StartDeadline(Index);
        return;
    }
    if (!Classify(Index)) {
        return;
    }
    if (request.byName) {
        LookUp(Index, request.hostName);
        return;
    }
    EnterPhase(Index, Phase::Connecting);
    StartDeadline(Index);
    ConnectTo(Index, request.destHost);
}

void Ots::PassOn(std::int16_t Index, Side from) {
    Socket& in = SocketOf(Index, from);
    const std::uint16_t port = slots_[Index].record.DestPort;
    if (slots_[Index].run.messenger != MessengerReason::None) {
        PassFrames(Index, from);
        return;
    }
    const std::uint64_t generation = slots_[Index].run.generation;
    while (!in.ReadingPaused() && !Held(Index, from) && in.BytesWaiting() > 0) {
        // While the budget is spent, raw bytes go in pieces of the size the budget allows this connection, read on
        // until none wait or reading pauses.
        const std::int64_t size = budget_.ReadSize(SocketTag{Index, Other(from)}.Encode());
        const bool piecewise = size >= 0;
        if (owner_.RelaysRawBytesUnchanged()) {
            RelayRaw(Index, from, size);
        } else {
            Bytes data = std::move(spare_);
            in.GetDataInto(data, size);
            from == Side::Client ? owner_.DataOut(Index, port, data) : owner_.DataIn(Index, port, data);
            GiveBack(std::move(data));
        }
        if (!piecewise || !Alive(Index, generation)) {
            return; // raw bytes go on in the chunks in which they were read: one arrival, one event
        }
    }
}

void Ots::RelayRaw(std::int16_t Index, Side from, std::int64_t maxBytes) {
    const Side towards = Other(from);
    Socket& in = SocketOf(Index, from);
    if (in.MoveDataInSystem(SocketOf(Index, towards), maxBytes)) {
        CountQueued(Index, towards, Delivery::Now);
        return;
    }
    // As the owner would: through SendSock, which reports a side that is gone.
    Bytes data = std::move(spare_);
    in.GetDataInto(data, maxBytes);
    SendSock(towards == Side::Client ? 0 : 1, Index, data);
    GiveBack(std::move(data));
}

void Ots::GiveBack(Bytes&& buffer) {
    // Handlers never nest, so one buffer serves every read; an outsized one is let go.
    if (buffer.capacity() <= MaxSpareCapacity) {
        spare_ = std::move(buffer);
    }
}

void Ots::OnConnect(std::int32_t tag) {
    const SocketTag at = SocketTag::Decode(tag);
    if (!Holds(at.index) || at.side != Side::Server) {
        return;
    }
    const std::int16_t index = at.index;
    // a connect notification that fails leaves the slot to CheckSock
    Guarded([&] {
        CheckSock(index);
        if (!Holds(index)) {
            return;
        }
        const std::uint64_t generation = slots_[index].run.generation;
        // CheckSock has reset the slot unless both sockets are connected.
        if (BothConnected(index)) {
            EnterPhase(index, Phase::Relaying);
        }
        // byte 1: reply version 0; byte 2: 0x5A, request granted; bytes 3-8: destination port and address
        Bytes reply = Bytes("\x00\x5A", 2) + slots_[index].record.DestBytes;
        SendSock(0, index, reply);
        // Bytes that came behind the request, or before the grant, go on now.
        if (Alive(index, generation) && slots_[index].run.phase == Phase::Relaying &&
            slots_[index].client->BytesWaiting() > 0) {
            DataFrom(index, Side::Client);
        }
    });
}

void Ots::OnClose(std::int32_t tag) {
    const SocketTag at = SocketTag::Decode(tag);
    if (!Holds(at.index)) {
        return;
    }
    // a close notification that fails leaves the slot to CheckSock
    Guarded([&] {
        if (at.side == Side::Client) {
            MayBeFree(at.index);
        }
        const std::uint64_t generation = slots_[at.index].run.generation;
        RaiseClosed(at.index, at.side == Side::Client ? "Local Socket Closed" : "Remote Socket Closed");
        if (!Alive(at.index, generation)) {
            return;
        }
        CloseSide(at.index, Other(at.side));
        ResetSock(at.index);
    });
}

void Ots::OnError(std::int32_t tag, int, const std::string& description) {
    const SocketTag at = SocketTag::Decode(tag);
    if (!Holds(at.index)) {
        return;
    }
    const std::int16_t index = at.index;
    // an error notification that fails leaves the slot to CheckSock
    Guarded([&] {
        if (at.side == Side::Client) {
            MayBeFree(index);
            // A client connection that died through an error is treated as closed, so its server side goes too.
            if (slots_[index].client->State() != SocketState::Connected) {
                OnClose(tag);
            }
            return;
        }
        // A looked-up name's next address is tried quietly: only the last failure is reported.
        if (slots_[index].run.phase == Phase::Connecting && ConnectNext(index)) {
            return;
        }
        const std::uint64_t generation = slots_[index].run.generation;
        Raise(index, "Socket Error: " + description + " (" + slots_[index].server->RemoteHostIP() + ")");
        if (!Alive(index, generation)) {
            return;
        }
        if (slots_[index].run.phase == Phase::Connecting) {
            // byte 1: reply version 0; byte 2: 0x5B, request rejected or failed; bytes 3-8: as asked
            slots_[index].client->SendData(Bytes("\x00\x5B", 2) + slots_[index].record.DestBytes);
        }
        CloseSock(index);
    });
}

void Ots::OnSendDrained(std::int32_t tag) {
    const SocketTag at = SocketTag::Decode(tag);
    if (Holds(at.index)) {
        NoteActivity(at.index);
        CountDrained(at.index, at.side);
    }
}

} // namespace kestrelite
