#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/socket/ReadBuffer.h"
#include "platform/socket/SendQueue.h"
#include "platform/socket/Socket.h"
#include "platform/socket/SocketWatcher.h"

namespace kestrelite {

class NativeSocketFactory;

/// The connected side of a NativeSocket: an accepted or outgoing connection on a non-blocking system TCP socket,
/// watched on the thread that runs the event loop. Received bytes are kept by a ReadBuffer, unsent ones by a
/// SendQueue; sent bytes go to the system at once and only the unsent tail is kept. An idle connection holds no
/// buffer at all. The methods do what the Socket methods of the same names do. The receiving side (reading,
/// announcing, pausing, the peer's end) is in NativeStreamReading.cpp.
class NativeStream {
public:
    /// Work a stream leaves to the event loop, run by the factory after the current notification.
    enum class Step : std::uint8_t { Flush, AnnounceWaiting, AnnounceDrained, FinishConnect, ReportError };

    explicit NativeStream(NativeSocketFactory& factory);
    ~NativeStream();
    NativeStream(const NativeStream&) = delete;
    NativeStream& operator=(const NativeStream&) = delete;

    void SetHandler(SocketHandler* handler, std::int32_t tag);
    /// Takes over the connection of requestId when closed; false when no such request waits.
    bool Accept(std::int64_t requestId);
    /// Starts connecting to host (an IPv4 or IPv6 address as text) and port when closed.
    void Connect(const std::string& host, std::uint16_t port);
    std::int64_t BytesWaiting() const { return read_.Waiting(); }
    void GetDataInto(std::string& out, std::int64_t maxBytes);
    std::string PeekData(std::int64_t maxBytes) { return read_.Peek(maxBytes); }
    /// Moves up to maxBytes waiting bytes (all when negative) to out inside the system, through the factory's
    /// splice pipe, as GetDataInto and out.SendData together would. False, moving nothing, when bytes must go
    /// through memory to keep their order: some were read into this stream's memory, or out still queues some.
    bool MoveInSystemTo(NativeStream& out, std::int64_t maxBytes);
    bool SendData(std::string_view data);
    bool QueueData(std::string_view data);
    std::int64_t BytesQueued() const { return queue_.Size(); }
    void NotifyWhenDrained(std::int64_t mark);
    void PauseReading();
    void ResumeReading();
    bool ReadingPaused() const { return paused_; }
    void Close();
    /// Closed, Connecting or Connected; a stream handing out the bytes that came before the peer's end reports
    /// Connected until it closes, so those bytes can still be passed on (see Phase::Draining).
    SocketState State() const {
        switch (phase_) {
        case Phase::Connecting:
            return SocketState::Connecting;
        case Phase::Connected:
        case Phase::Draining:
            return SocketState::Connected;
        case Phase::Closed:
            break;
        }
        return SocketState::Closed;
    }
    std::uint16_t RemotePort() const;
    std::string RemoteHostIP() const;

    /// The bytes this stream holds in memory: received and moved out of the system, plus queued for sending.
    std::int64_t HeldBytes() const { return read_.Buffered() + queue_.Size(); }
    /// Runs a step posted for the connection of the given generation; a step of an older one is ignored.
    void RunStep(Step step, std::uint64_t generation);

private:
    // Where the connection stands. Paused reading, a running announcement and a posted flush are flags beside it.
    enum class Phase : std::uint8_t {
        Closed,     // no connection (never opened, closed by us, failed, or ended by the peer)
        Connecting, // an outgoing connect is under way
        Connected,  // bytes flow both ways
        Draining,   // the peer's end was read: the bytes before it are handed out, nothing more is read, then it closes
    };

    void Post(Step step);
    void SetPaused(bool paused);
    void Open(int fd, Phase phase);
    void Drop();
    bool WantsReading() const;
    void UpdateReading();
    void Readable();
    void Writable();
    void Announce(std::int64_t waiting);
    bool Pull();
    // Sends what the queue holds when connected: a failure ends the connection, else a drained queue is announced.
    void FlushAndAnnounce();
    bool FlushQueue();
    void FinishConnect();
    void PeerClosed();
    void Fail(int number);
    void AnnounceDrained();
    std::int64_t Look();

    NativeSocketFactory& factory_;
    SocketHandler* handler_ = nullptr;
    std::int32_t tag_ = 0;
    int fd_ = -1;
    Phase phase_ = Phase::Closed;
    SocketWatcher watcher_;
    ReadBuffer read_;
    SendQueue queue_;
    std::string connectHost_;
    std::uint16_t connectPort_ = 0;
    std::int64_t drainMark_ = -1;
    // Counts the connections this object has held, so steps posted for an earlier one are dropped.
    std::uint64_t generation_ = 0;
    int pendingError_ = 0;
    bool paused_ = false;
    bool announcing_ = false;
    bool flushPosted_ = false;
    // Expires with this object, so a notification can tell that its handler destroyed it.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace kestrelite
