/*
 * Holds the state that the native sockets of one thread share. Accepted descriptors wait under
 * request ids until a stream takes them. Closed connections linger until they report done and are
 * destroyed later from the event loop. Stream steps are queued to run after the current
 * notification. Streams register so their held bytes can be summed and their queued steps blanked
 * when they are destroyed.
 */
#include "platform/socket/NativeSocketFactory.h"

#include <unistd.h>

#include <QMetaObject>

#include "platform/socket/NativeClosingConnection.h"
#include "platform/socket/NativeSocket.h"
#include "platform/socket/NativeTimer.h"
#include "platform/socket/PeerUser.h"
#include "platform/socket/SystemResolver.h"

namespace kestrelite {

NativeSocketFactory::NativeSocketFactory() : ownUid_(::geteuid()), resolver_(ResolveIpv4) {}

// A peer is admitted when its ends or its user cannot be found, or when it has the process's
// effective user id. Only a known other user is reported and refused.
bool NativeSocketFactory::AdmitsPeer(int fd) {
    const std::optional<LoopbackEnds> ends = EndsOf(fd);
    const std::optional<std::uint32_t> uid = ends ? peerUsers_.Of(*ends) : std::nullopt;
    if (!uid || *uid == ownUid_) {
        return true;
    }
    if (foreignPeer_) {
        foreignPeer_(*uid);
    }
    return false;
}

NativeSocketFactory::~NativeSocketFactory() {
    for (const auto& [id, fd] : pending_) {
        ::close(fd);
    }
}

std::unique_ptr<Socket> NativeSocketFactory::CreateSocket() {
    return std::make_unique<NativeSocket>(*this);
}

std::unique_ptr<SocketTimer> NativeSocketFactory::CreateTimer(std::function<void()> work) {
    return std::make_unique<NativeTimer>(std::move(work));
}

std::int64_t NativeSocketFactory::NowMilliseconds() const {
    return NativeTimer::Now();
}

std::unique_ptr<HostLookup> NativeSocketFactory::LookUpHost(const std::string& name,
                                                            std::function<void(HostAddresses)> done) {
    if (std::optional<HostAddresses> known = AnswerLocally(name, hosts_.Current())) {
        return resolver_.Answer(std::move(*known), std::move(done));
    }
    return resolver_.Start(name, std::move(done));
}

std::int64_t NativeSocketFactory::HeldBytes() const {
    std::int64_t total = 0;
    for (const NativeStream* stream : streams_) {
        total += stream->HeldBytes();
    }
    for (const auto& [key, connection] : closing_) {
        total += connection->HeldBytes();
    }
    return total;
}

// Ids start at 1 and only grow, so an id is never issued twice while the factory lives.
std::int64_t NativeSocketFactory::AddPending(int fd) {
    const std::int64_t id = ++nextRequestId_;
    pending_.emplace(id, fd);
    return id;
}

// Taking erases the entry, so a second Accept or a DropPending of the same id gets -1 and cannot
// close a descriptor already handed over.
int NativeSocketFactory::TakePending(std::int64_t requestId) {
    const auto found = pending_.find(requestId);
    if (found == pending_.end()) {
        return -1;
    }
    const int fd = found->second;
    pending_.erase(found);
    return fd;
}

void NativeSocketFactory::DropPending(std::int64_t requestId) {
    const int fd = TakePending(requestId);
    if (fd >= 0) {
        ::close(fd);
    }
}

void NativeSocketFactory::Linger(int fd, std::string unsent) {
    auto connection = std::make_unique<NativeClosingConnection>(*this, fd, std::move(unsent));
    NativeClosingConnection* key = connection.get();
    closing_.emplace(key, std::move(connection));
}

void NativeSocketFactory::Finished(NativeClosingConnection* connection) {
    // It reports from inside its own notifier; its notifiers go once that notification has returned.
    finished_.push_back(connection);
    // Only the first entry of a round posts Sweep. Later ones join the list that Sweep empties, so
    // one queued call serves them all.
    if (finished_.size() == 1) {
        QMetaObject::invokeMethod(
            &poster_, [this] { Sweep(); }, Qt::QueuedConnection);
    }
}

// Erasing destroys each connection through its unique_ptr. The trimmer hears once per sweep,
// however many connections ended.
void NativeSocketFactory::Sweep() {
    for (NativeClosingConnection* connection : finished_) {
        closing_.erase(connection);
    }
    finished_.clear();
    trimmer_.ConnectionEnded();
}

void NativeSocketFactory::Post(NativeStream* stream, NativeStream::Step step, std::uint64_t generation) {
    posted_.push_back({stream, step, generation});
    // The flag is cleared at the start of RunPosted, so a step posted during a round queues
    // exactly one further round.
    if (!runPosted_) {
        runPosted_ = true;
        QMetaObject::invokeMethod(
            &poster_, [this] { RunPosted(); }, Qt::QueuedConnection);
    }
}

void NativeSocketFactory::RunPosted() {
    runPosted_ = false;
    // Steps posted while these run (by the handlers they call) wait for the next round. A handler may run a
    // nested event loop, so each round keeps its batch apart.
    std::vector<Posted> batch;
    batch.swap(posted_);
    running_.push_back(&batch);
    for (std::size_t i = 0; i < batch.size(); ++i) {
        // A handler may destroy any socket; Unregister blanks the entries of its stream.
        const Posted entry = batch[i];
        if (entry.stream != nullptr) {
            // RunStep ignores a step whose generation is older than the stream's, so a connection
            // closed or replaced since does nothing.
            entry.stream->RunStep(entry.step, entry.generation);
        }
    }
    running_.pop_back();
}

void NativeSocketFactory::Register(NativeStream* stream) {
    streams_.insert(stream);
}

// Blanks the queued list and every running batch, including outer ones of nested loops, so no
// round reaches the destroyed stream.
void NativeSocketFactory::Unregister(NativeStream* stream) {
    streams_.erase(stream);
    const auto blank = [stream](std::vector<Posted>& list) {
        for (Posted& entry : list) {
            if (entry.stream == stream) {
                entry.stream = nullptr;
            }
        }
    };
    blank(posted_);
    for (std::vector<Posted>* batch : running_) {
        blank(*batch);
    }
}

} // namespace kestrelite
