#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <QObject>

#include "platform/socket/HeapTrimmer.h"
#include "platform/socket/HostsFile.h"
#include "platform/socket/NativeStream.h"
#include "platform/socket/PeerUser.h"
#include "platform/socket/ResolverPool.h"
#include "platform/socket/SocketFactory.h"
#include "platform/socket/SplicePipe.h"

namespace kestrelite {

class NativeClosingConnection;

/// Creates native sockets (non-blocking system TCP sockets) that live on the thread that creates them and notify
/// through its event loop. It also holds the connections that a listener has announced and nobody has accepted
/// yet, the closed connections that still deliver what was queued, and the steps sockets left to the event loop.
/// It must outlive every socket it created.
class NativeSocketFactory : public SocketFactory {
public:
    /// The most received bytes a socket moves out of the system into its own memory (unread bytes, or bytes that
    /// arrive while reading is paused); above it the socket stops reading and the system holds the rest. It holds
    /// the largest piece a reader waits for whole (a FLAP frame: a 6-byte header and up to 65,535 data bytes), so a
    /// reader that waits for the end of one never finds reading stopped by the part it holds.
    static constexpr std::int64_t ReadLimit = 6 + 65535;
    /// The same while reading is paused: enough to see a peer's end behind a last few bytes, little enough that
    /// thousands of paused connections hold little.
    static constexpr std::int64_t PausedReadLimit = 4 << 10;
    /// The most bytes one read takes straight from the system: large enough to keep the number of wake-ups per
    /// megabyte low, small enough to stay in the processor's cache on the way through.
    static constexpr std::int64_t ReadChunk = 256 << 10;
    /// How long a closed connection may take to deliver what was queued before it is dropped.
    static constexpr int LingerMilliseconds = 30000;

    NativeSocketFactory();
    ~NativeSocketFactory() override;
    NativeSocketFactory(const NativeSocketFactory&) = delete;
    NativeSocketFactory& operator=(const NativeSocketFactory&) = delete;

    /// A new closed NativeSocket.
    std::unique_ptr<Socket> CreateSocket() override;
    /// A new stopped NativeTimer.
    std::unique_ptr<SocketTimer> CreateTimer(std::function<void()> work) override;
    /// The monotonic clock's milliseconds.
    std::int64_t NowMilliseconds() const override;
    /// A lookup answered through this thread's event loop: at once for an address, a name in /etc/hosts and
    /// "localhost" (see AnswerLocally), otherwise by the system's resolver on the threads of a ResolverPool, which
    /// refuses it (nullptr) when too many are under way.
    std::unique_ptr<HostLookup> LookUpHost(const std::string& name, std::function<void(HostAddresses)> done) override;

    /// The bytes held in memory by all sockets and closing connections: received and moved out of the system,
    /// plus queued for sending. For tests and benchmarks that check the proxy's memory stays bounded.
    std::int64_t HeldBytes() const;

    /// The number of accept calls the listeners of this factory have made, successful or not. For tests that check
    /// a listener does not spin when connections cannot be taken in.
    std::int64_t AcceptCalls() const { return acceptCalls_; }
    /// Called by NativeListener before each accept call.
    void CountAcceptCall() { ++acceptCalls_; }

    /// Sends each peer that AdmitsPeer turns away, by its user id, to handler.
    void OnForeignPeer(std::function<void(std::uint32_t uid)> handler) { foreignPeer_ = std::move(handler); }
    /// Whether the peer of the accepted connection on fd may be served: this proxy serves its own user only, so a
    /// peer whose socket belongs to another user is turned away (and reported). A peer whose user the system
    /// cannot tell is served, as before.
    bool AdmitsPeer(int fd);

    /// Keeps an accepted connection's descriptor under a new request id and returns the id.
    std::int64_t AddPending(int fd);
    /// Hands the descriptor of requestId over to the caller (-1 when there is none).
    int TakePending(std::int64_t requestId);
    /// Closes the descriptor of requestId if nobody took it.
    void DropPending(std::int64_t requestId);

    /// Takes over a closed socket's descriptor and unsent bytes: delivers them, ends the connection in order and
    /// closes the descriptor, within LingerMilliseconds.
    void Linger(int fd, std::string unsent);
    /// Called by a closing connection when it is done; it is destroyed through the event loop.
    void Finished(NativeClosingConnection* connection);

    /// Runs stream's step for its connection of the given generation once the current notification is done.
    void Post(NativeStream* stream, NativeStream::Step step, std::uint64_t generation);

    /// Gives freed memory back to the system some time after connections end (streams and closing connections
    /// tell it when theirs ended).
    HeapTrimmer& Trimmer() { return trimmer_; }

    /// The pipe through which streams move bytes from one socket to another inside the system.
    SplicePipe& Pipe() { return pipe_; }

    /// A reusable buffer for bytes that are read only to be thrown away.
    std::string& Scratch() { return scratch_; }

    /// Called by NativeStream when it is created and destroyed.
    void Register(NativeStream* stream);
    void Unregister(NativeStream* stream);

private:
    struct Posted {
        NativeStream* stream;
        NativeStream::Step step;
        std::uint64_t generation;
    };
    void RunPosted();

    std::function<void(std::uint32_t uid)> foreignPeer_;
    PeerUsers peerUsers_;
    const std::uint32_t ownUid_;
    void Sweep();

    QObject poster_;
    std::vector<Posted> posted_;
    std::vector<std::vector<Posted>*> running_;
    bool runPosted_ = false;
    std::unordered_map<std::int64_t, int> pending_;
    std::unordered_set<NativeStream*> streams_;
    std::unordered_map<NativeClosingConnection*, std::unique_ptr<NativeClosingConnection>> closing_;
    std::vector<NativeClosingConnection*> finished_;
    std::string scratch_;
    SplicePipe pipe_;
    HeapTrimmer trimmer_;
    HostsFile hosts_;
    ResolverPool resolver_;
    std::int64_t nextRequestId_ = 0;
    std::int64_t acceptCalls_ = 0;
};

} // namespace kestrelite
