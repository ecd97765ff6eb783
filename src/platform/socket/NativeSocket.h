#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/socket/Socket.h"

class QSocketNotifier;

namespace kestrelite {

class NativeSocketFactory;

/// A Socket on a non-blocking system TCP socket, watched by QSocketNotifiers on the thread that runs the event
/// loop. Listens on 127.0.0.1 only and connects to IPv4 or IPv6 addresses given as text. Received bytes stay in
/// the system until they are taken, straight into the caller's string; only bytes a notification left unread
/// (and bytes received while reading is paused) are moved into a small buffer of the socket's own, bounded by
/// NativeSocketFactory::ReadLimit; small reads (headers, frames) are served from one larger read into it. BytesWaiting
/// counts the buffered bytes plus what the system held at the reader's last wake-up (less what was read since), up to
/// ReadChunk of the latter. Sent bytes go to the system at once and only the unsent tail is kept. An idle connection
/// holds no buffer at all.
class NativeSocket : public Socket {
public:
    /// Work a socket leaves to the event loop, run by the factory after the current notification.
    enum class Step : std::uint8_t { Flush, AnnounceWaiting, AnnounceDrained, FinishConnect, ReportError };

    explicit NativeSocket(NativeSocketFactory& factory);
    ~NativeSocket() override;
    NativeSocket(const NativeSocket&) = delete;
    NativeSocket& operator=(const NativeSocket&) = delete;

    void SetHandler(SocketHandler* handler, std::int32_t tag) override;
    bool Listen(std::uint16_t port, std::string& error) override;
    std::uint16_t LocalPort() const override;
    bool Accept(std::int64_t requestId) override;
    void Connect(const std::string& host, std::uint16_t port) override;
    std::int64_t BytesWaiting() const override;
    void GetDataInto(std::string& out, std::int64_t maxBytes) override;
    std::string PeekData(std::int64_t maxBytes) override;
    bool SendData(std::string_view data) override;
    bool QueueData(std::string_view data) override;
    std::int64_t BytesQueued() const override;
    void NotifyWhenDrained(std::int64_t mark) override;
    void PauseReading() override;
    void ResumeReading() override;
    bool ReadingPaused() const override;
    void Close() override;
    SocketState State() const override;
    std::uint16_t RemotePort() const override;
    std::string RemoteHostIP() const override;

    /// The bytes this socket holds in memory: received and moved out of the system, plus queued for sending.
    std::int64_t HeldBytes() const;
    /// Runs a step posted for the connection of the given generation; a step of an older one is ignored.
    void RunStep(Step step, std::uint64_t generation);

private:
    void Post(Step step);
    void Open(int fd, SocketState state);
    void Drop();
    void UpdateNotifiers();
    void Readable();
    void Writable();
    void Announce(std::int64_t waiting);
    enum class PullResult { Open, PeerClosed, Failed };
    PullResult Pull();
    void ReadAhead();
    void DropTakenBytes();
    void AppendToQueue(std::string_view data);
    bool FlushQueue();
    void FinishConnect();
    void PeerClosed();
    void Fail(int number);
    void AnnounceDrained();
    std::int64_t Look();
    std::size_t Buffered() const { return received_.size() - receivedHead_; }
    std::int64_t KernelBytes() const;

    NativeSocketFactory& factory_;
    SocketHandler* handler_ = nullptr;
    std::int32_t tag_ = 0;
    int fd_ = -1;
    SocketState state_ = SocketState::Closed;
    std::unique_ptr<QSocketNotifier> reader_;
    std::unique_ptr<QSocketNotifier> writer_;
    // Received bytes taken out of the system because a notification left them unread or reading is paused.
    std::string received_;
    std::size_t receivedHead_ = 0; // bytes at the front of received_ already taken
    // Bytes not yet handed to the system; the first queueHead_ of them already were.
    std::string queue_;
    std::size_t queueHead_ = 0;
    std::string connectHost_;
    std::uint16_t connectPort_ = 0;
    std::int64_t drainMark_ = -1;
    // Bytes taken by GetDataInto since the last announcement, to tell unread bytes from new ones.
    std::int64_t taken_ = 0;
    // The bytes the system held when last looked at (at each wake-up of the reader), less those read since.
    std::int64_t kernelKnown_ = 0;
    // Counts the connections this object has held, so steps posted for an earlier one are dropped.
    std::uint64_t generation_ = 0;
    int pendingError_ = 0;
    bool paused_ = false;
    bool peerClosed_ = false;
    bool draining_ = false;
    bool announcing_ = false;
    bool flushPosted_ = false;
    // Expires with this object, so a notification can tell that its handler destroyed it.
    std::shared_ptr<int> life_ = std::make_shared<int>(0);
};

} // namespace kestrelite
