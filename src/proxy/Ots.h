#pragma once

// The proxy control: a SOCKS4 proxy for the messenger client. It listens on 127.0.0.1, answers CONNECT
// requests (also SOCKS4a ones, which name a host to look up), connects to the destination and hands every block
// of bytes it reads to its owner, who sends it on through SendSock, AIMToServer or ServerToAIM. Connections to
// port 5190, to a service that a messenger server named as the client's next one, and to a port of the messenger
// ports set by the owner are the messenger's: cut into whole FLAP frames and renumbered per direction; all others
// are relayed raw. A client that is slow to ask, a destination that is slow to answer, a raw connection idle for
// hours, a destination that is the proxy itself and one in 0.0.0.0/8 are turned away; with every slot taken, the
// raw connection idle longest makes room, and a few slots stay for the messenger's connections (OtsLimits).

#include <cstdint>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/Bytes.h"
#include "platform/socket/HostLookup.h"
#include "platform/socket/Socket.h"
#include "platform/socket/SocketFactory.h"
#include "platform/socket/SocketHandler.h"
#include "platform/socket/SocketTimer.h"
#include "proxy/AnnouncedServices.h"
#include "proxy/MessengerReason.h"
#include "proxy/OtsLimits.h"
#include "proxy/OtsOwner.h"
#include "proxy/QueueBudget.h"
#include "proxy/SocketSlot.h"

namespace kestrelite {

class Ots : private SocketHandler {
public:
    /// The longest SOCKS4 user id accepted; a longer one closes the connection.
    static constexpr std::int64_t MaxUserIdLength = 255;
    /// The destination port whose connections are always the messenger's, cut into FLAP frames.
    static constexpr std::uint16_t FlapPort = 5190;

    /// Creates the control with its listening socket (not listening yet), keeping to limits (each time limit at
    /// least 1 ms, at least one connection). sockets and owner must outlive it.
    Ots(SocketFactory& sockets, OtsOwner& owner, OtsLimits limits = {});
    ~Ots() override;
    Ots(const Ots&) = delete;
    Ots& operator=(const Ots&) = delete;

    /// Returns a free slot (one whose client socket is not connected), adding one if none is free. Returns 0
    /// when every slot number up to 32767 is in use.
    std::int16_t CreateSock();
    /// Closes both sockets of the slot and clears DestHost, DestPort and Status (DestBytes and the sequence
    /// counters stay); when the slot carried a connection not yet reported as ended, raises ConnectionClosed.
    /// Does nothing for a slot number the table does not hold.
    void ResetSock(std::int16_t Index);
    /// Closes both sockets of the slot, then ResetSock (which reports the end of its connection).
    void CloseSock(std::int16_t Index);
    /// CloseSock unless both sockets of the slot are connected.
    void CheckSock(std::int16_t Index);
    /// Sends data to the client (SockType 0) or to the server (any other value) of the slot. When either socket
    /// is not connected, reports "Connection was unexpectedly closed." followed by ConnectionClosed, and closes
    /// the slot instead.
    void SendSock(std::int16_t SockType, std::int16_t Index, Bytes& data);
    /// Sends data to the server of the slot as a FLAP frame with the slot's next ServerSeq. data is a whole frame
    /// (first byte "*", channel and data kept) or bare channel-2 data that gets the header 2A 02 00 00 00 00.
    /// On return data holds the frame as sent. Failures are dropped silently; data of more than 65535 bytes is
    /// not sent at all (its length cannot be written) and the counter does not move.
    void AIMToServer(std::int16_t Index, Bytes& data);
    /// The same towards the messenger client, with ClientSeq.
    void ServerToAIM(std::int16_t Index, Bytes& data);
    /// Hands nothing more from the client of slot Index to the owner until ReleaseClient: what the client sends
    /// meanwhile waits in order in its socket, whose reading pauses. For an owner that finishes a client frame
    /// after its handler returned (see OtsOwner). The hold ends with the connection. Does nothing for a slot
    /// that carries no connection.
    void HoldClient(std::int16_t Index);
    /// Ends HoldClient: what waited is handed out through the event loop, in order, unless the server side is
    /// still over its high-water mark, whose drain then resumes reading as usual. Does nothing unless held.
    void ReleaseClient(std::int16_t Index);
    /// Starts listening on 127.0.0.1:port (0 picks a free port), or moves the listener there; open connections
    /// stay, and a listener already on that port stays as it is. Returns false with a readable reason in error
    /// when listening could not start; a listener that was listening then stays where it was.
    bool StartListen(std::uint16_t port, std::string& error);
    /// Closes every connection and the listener, cuts the slot table back to element 0, then raises
    /// ConnectionClosed for each slot that carried a connection (no status text).
    void StopListen();
    /// Whether the listener is listening.
    bool IsListening() const;
    /// The bound listening port, or 0 when not listening.
    std::uint16_t ListeningPort() const;

    /// The highest slot number in the table (0 when only element 0 exists).
    std::int16_t HighestSlot() const;
    /// The record of a slot; Index must be 0..HighestSlot().
    const SocketSlot& Slot(std::int16_t Index) const;
    /// The id of the connection that slot Index carries, or 0 when it carries none (a free slot, a slot number
    /// the table does not hold, or a connection already reported as ended). Ids are never used twice, so a
    /// caller that kept one can tell whether the slot still carries the same connection.
    std::uint64_t Connection(std::int16_t Index) const {
        return Holds(Index) && slots_[Index].run.open ? slots_[Index].run.generation : 0;
    }
    /// Whether slot Index carries a connection that is the messenger's, whose bytes go as FLAP frames (see
    /// WhyFramed).
    bool Framed(std::int16_t Index) const { return WhyFramed(Index) != MessengerReason::None; }
    /// Why slot Index carries a connection that is the messenger's: its destination port is FlapPort; a messenger
    /// server named its destination (as an address, or as a name that resolved to it or that the client asked
    /// for by name) as the next service within AnnouncedServices::KeepMilliseconds before the request; or its
    /// port is one of the messenger ports. None for a connection relayed raw, one whose request has not been
    /// accepted yet, and a slot that carries none. Decided once per connection, when its request is accepted.
    MessengerReason WhyFramed(std::int16_t Index) const {
        return Connection(Index) != 0 ? slots_[Index].run.messenger : MessengerReason::None;
    }
    /// Connections to these destination ports are the messenger's too, from the next request on.
    void SetMessengerPorts(std::vector<std::uint16_t> ports) { messengerPorts_ = std::move(ports); }
    /// The bytes queued for sending on both sockets of slot Index, as last counted against the budget.
    std::int64_t QueuedBytes(std::int16_t Index) const;
    /// The bytes queued for sending over all connections, as last counted against the budget.
    std::int64_t QueuedBytes() const { return budget_.Total(); }

private:
    enum class Side : std::int32_t { Client = 0, Server = 1 };
    // Each slot's two sockets carry the tag slot * 2 + side; the listener carries -1, which names no slot.
    struct SocketTag {
        std::int16_t index;
        Side side;

        static SocketTag Decode(std::int32_t tag);
        std::int32_t Encode() const;
    };
    // Where a slot's connection stands. The slot record shows it as Status and Granted (see EnterPhase); the
    // handlers test only this.
    enum class Phase {
        AwaitingRequest, // the client is connected and its SOCKS4 request has not fully arrived
        Announcing,      // the request, for an address, waits until the names a server announced on its port are
                         // looked up, to tell whether it is the messenger's (at most announcementWaitMilliseconds)
        LookingUp,       // the request, which named a host, was accepted and the name is being looked up
        Connecting,      // the request was accepted and the server connection is being made
        Relaying,        // the grant went out: bytes flow both ways
    };
    // How often the time limits are looked at while a connection runs against one: a coarse sweep over the
    // slots costs far less than a timer per connection, and a limit is kept to within this much.
    static constexpr std::int64_t MaxSweepInterval = 1000;
    // The same for the idle limit, which counts in hours: a connection idle too long goes within a minute.
    static constexpr std::int64_t MaxIdleSweepInterval = 60000;
    // Raw chunks go out at once (one chunk per arrival, so latency counts); frames sent outside a notification go
    // out together when the current turn of the event loop is done.
    enum class Delivery { Now, Batched };
    // The frames the owner sends while a notification hands out frames, many per arrival: collected for one
    // socket at a time and handed to it in one send, counted against the budget once.
    struct CollectedFrames {
        bool collecting = false;
        std::int16_t index = 0;
        Side towards = Side::Server;
        std::uint64_t generation = 0;
        Bytes bytes{};
        Bytes spare{}; // the other buffer, so collecting allocates nothing per send
    };

    // Per-slot bookkeeping beside the table: the generation changes whenever the slot starts a new connection,
    // so code that raised an event can tell whether its connection survived the handler; open is set while the
    // slot carries an accepted connection whose end has not been reported; clientHeld while HoldClient keeps the
    // client's bytes back; deadline is when the phase AwaitingRequest or Announcing, or LookingUp and Connecting
    // together, runs out, and lastActive when the connection was accepted or bytes last arrived or drained on either
    // side (both on the sockets' clock). A request that named a host keeps the name and its lookup, and then the
    // addresses still to try should the current connect fail. address is the request's IPv4 address (0.0.0.x for a
    // name); messenger tells whether, and why, the connection is the messenger's.
    struct Run {
        std::uint64_t generation = 0;
        Phase phase = Phase::AwaitingRequest;
        bool open = false;
        bool clientHeld = false;
        std::int64_t deadline = 0;
        std::int64_t lastActive = 0;
        std::string hostName{};
        std::unique_ptr<HostLookup> lookup{};
        std::vector<std::string> nextAddresses{};
        std::uint32_t address = 0;
        MessengerReason messenger = MessengerReason::None;
    };
    // What a look for room found among the open connections that are not the messenger's: how many there are,
    // and the one idle longest (0 for none).
    struct IdleSearch {
        std::int32_t count = 0;
        std::int16_t longestIdle = 0;
    };
    // One slot of the table: its record, its two sockets and the run of the connection it carries. Element 0
    // holds no sockets.
    struct SlotEntry {
        SocketSlot record{};
        std::unique_ptr<Socket> client{};
        std::unique_ptr<Socket> server{};
        Run run{};
    };

    void OnConnectionRequest(std::int32_t tag, std::int64_t requestId) override;
    void OnConnect(std::int32_t tag) override;
    void OnDataArrival(std::int32_t tag, std::int64_t bytesWaiting) override;
    void OnClose(std::int32_t tag) override;
    void OnError(std::int32_t tag, int number, const std::string& description) override;
    void OnSendDrained(std::int32_t tag) override;

    static Side Other(Side side);
    // Asked for every frame, so kept where the compiler can inline them.
    bool Holds(std::int16_t Index) const { return Index >= 1 && static_cast<std::size_t>(Index) < slots_.size(); }
    bool Alive(std::int16_t Index, std::uint64_t generation) const {
        return Holds(Index) && slots_[Index].run.generation == generation;
    }
    bool Held(std::int16_t Index, Side from) const { return from == Side::Client && slots_[Index].run.clientHeld; }
    void EnterPhase(std::int16_t Index, Phase phase);
    Socket& SocketOf(std::int16_t Index, Side side);
    void CloseSide(std::int16_t Index, Side side);
    void MayBeFree(std::int16_t Index);
    bool BothConnected(std::int16_t Index);
    void Raise(std::int16_t Index, std::string text);
    void RaiseClosed(std::int16_t Index, std::string text);
    void EndConnection(std::int16_t Index, std::uint64_t generation);
    std::vector<std::int16_t> CloseAll();
    void DataFrom(std::int16_t Index, Side from);
    void Handshake(std::int16_t Index);
    void ConnectTo(std::int16_t Index, const std::string& address);
    bool ConnectNext(std::int16_t Index);
    void LookUp(std::int16_t Index, const std::string& name);
    MessengerReason MessengerDestination(std::int16_t Index) const;
    bool Classify(std::int16_t Index);
    void ConnectAnnounced(std::int16_t Index);
    void NoteAnnouncement(std::string_view frame);
    void AnnouncementLookedUp(std::string name, const HostAddresses& addresses);
    void HostLookedUp(std::int16_t Index, std::uint64_t generation, const HostAddresses& addresses);
    void PassOn(std::int16_t Index, Side from);
    void PassFrames(std::int16_t Index, Side from);
    void HandOutFrames(std::int16_t Index, Side from);
    void StartDeadline(std::int16_t Index);
    bool AnyDeadline() const;
    void SweepDeadlines();
    void TimeOut(std::int16_t Index);
    void NoteActivity(std::int16_t Index);
    void StartIdleSweep();
    void SweepIdle();
    IdleSearch FindIdle(bool requestedOnly, std::int16_t except) const;
    bool MakeRoom();
    void KeepReserve(std::int16_t Index);
    void RaiseAndClose(std::int16_t Index, std::string text);
    void Reject(std::int16_t Index, std::string text);
    void SendFrame(std::int16_t Index, Side towards, Bytes& data);
    bool Collecting(std::int16_t Index, Side towards) const;
    void Collect(std::int16_t Index, Side towards, std::string_view frame);
    void FlushFrames();
    void RelayRaw(std::int16_t Index, Side from, std::int64_t maxBytes);
    void GiveBack(Bytes&& buffer);
    void Send(std::int16_t Index, Side towards, std::string_view data, Delivery delivery);
    void Hand(std::int16_t Index, Side towards, std::string_view data, Delivery delivery);
    void CountQueued(std::int16_t Index, Side towards, Delivery delivery);
    void CountDrained(std::int16_t Index, Side side);
    void WatchDrain(std::int16_t Index, Side side);
    void ResumeReaders(const std::vector<QueueBudget::Key>& keys);
    void ForgetQueues(std::int16_t Index);

    SocketFactory& sockets_;
    OtsOwner& owner_;
    std::unique_ptr<Socket> listener_;
    std::vector<SlotEntry> slots_;
    // The slots whose client socket may not be connected, lowest first: every slot whose client socket is not
    // connected is here (see MayBeFree), and CreateSock drops those it finds connected again.
    std::set<std::int16_t> freeSlots_;
    // The bytes queued for sending, keyed by the tag of the socket they wait in.
    QueueBudget budget_;
    // The read buffer kept between reads, so relaying allocates nothing per chunk or frame.
    Bytes spare_;
    CollectedFrames frames_;
    std::uint64_t nextGeneration_ = 0;
    OtsLimits limits_;
    // Runs SweepDeadlines while some connection is waiting for its request or its server.
    std::unique_ptr<SocketTimer> sweep_;
    // Runs SweepIdle while some connection is carried.
    std::unique_ptr<SocketTimer> idleSweep_;
    // The connections carried: slots whose run is open.
    std::int32_t openConnections_ = 0;
    // The services messenger servers named, the lookups of the names among them, keyed by name as written, and the
    // ports whose connections are the messenger's whatever was named.
    AnnouncedServices announced_;
    std::map<std::string, std::unique_ptr<HostLookup>> announcementLookups_;
    std::vector<std::uint16_t> messengerPorts_;
};

} // namespace kestrelite
