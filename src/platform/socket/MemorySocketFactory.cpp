/*
 * Owns the endpoints of every created socket, the test clock with its timers, the host table and
 * the queue of posted work. Sockets post work with Post, and the test runs it with RunPosted.
 * Timers are held only by weak_ptr, so AdvanceClock skips timers that were destroyed. A connection
 * request exists in requests_ only while the listener's OnConnectionRequest runs; Accept takes it
 * there, and NoteAccepted records the endpoint that Request returns.
 */
#include "platform/socket/MemorySocketFactory.h"

#include "platform/socket/MemorySocket.h"

namespace kestrelite {
namespace {

// A lookup whose answer waits among the posted work; destroyed, it leaves the answer unheard.
class MemoryHostLookup : public HostLookup {
public:
    MemoryHostLookup(MemorySocketFactory& factory, HostAddresses answer, std::function<void(HostAddresses)> done)
        : done_(std::make_shared<std::function<void(HostAddresses)>>(std::move(done))) {
        // The lock fails once the lookup is destroyed, so a lookup dropped before RunPosted never
        // calls done.
        factory.Post([weak = std::weak_ptr(done_), answer = std::move(answer)] {
            // Held here, the callback outlives a lookup that it destroys.
            if (const auto called = weak.lock()) {
                (*called)(answer);
            }
        });
    }

private:
    std::shared_ptr<std::function<void(HostAddresses)>> done_;
};

} // namespace

std::unique_ptr<Socket> MemorySocketFactory::CreateSocket() {
    auto endpoint = std::make_shared<MemoryEndpoint>(*this);
    // Endpoints are kept for the factory's whole life, so a test can inspect one after its socket
    // is destroyed.
    endpoints_.push_back(endpoint);
    return std::make_unique<MemorySocket>(*this, std::move(endpoint));
}

std::unique_ptr<SocketTimer> MemorySocketFactory::CreateTimer(std::function<void()> work) {
    return std::make_unique<MemoryTimer>(*this, std::move(work));
}

std::unique_ptr<HostLookup> MemorySocketFactory::LookUpHost(const std::string& name,
                                                            std::function<void(HostAddresses)> done) {
    if (refuseLookups_) {
        return nullptr;
    }
    const auto found = hosts_.find(name);
    // The answer is copied now, so AddHost after this call does not change what this lookup
    // reports.
    return std::make_unique<MemoryHostLookup>(*this, found != hosts_.end() ? found->second : HostAddresses(),
                                              std::move(done));
}

void MemorySocketFactory::AdvanceClock(std::int64_t milliseconds) {
    // For example, a timer with interval 100 started at 0 and AdvanceClock(250) runs its work at
    // 100 and at 200, stops because 300 is past 250, and leaves the clock at 250.
    const std::int64_t until = now_ + milliseconds;
    for (;;) {
        // The timer due first; a work may start, stop or make timers, so each round looks afresh.
        std::shared_ptr<MemoryTimer::State> next;
        for (const auto& entry : timers_) {
            std::shared_ptr<MemoryTimer::State> timer = entry.lock();
            if (timer != nullptr && timer->running && timer->due <= until &&
                (next == nullptr || timer->due < next->due)) {
                next = std::move(timer);
            }
        }
        if (next == nullptr) {
            break;
        }
        now_ = next->due;
        // The next tick is set before the work runs, so a Start inside the work replaces it and a
        // Stop ends the loop for this timer.
        next->due += next->interval;
        next->work();
    }
    now_ = until;
}

void MemorySocketFactory::AddTimer(std::shared_ptr<MemoryTimer::State> timer) {
    // Entries of destroyed timers are pruned here, so timers_ grows only with live timers.
    std::erase_if(timers_, [](const std::weak_ptr<MemoryTimer::State>& entry) { return entry.expired(); });
    timers_.push_back(std::move(timer));
}

MemoryEndpoint* MemorySocketFactory::LiveEndpoint(std::int32_t tag) const {
    for (const auto& endpoint : endpoints_) {
        if (endpoint->Alive() && endpoint->tag == tag) {
            return endpoint.get();
        }
    }
    return nullptr;
}

MemoryEndpoint* MemorySocketFactory::ListeningEndpoint() const {
    // Searching from the back returns the newest listener.
    for (auto endpoint = endpoints_.rbegin(); endpoint != endpoints_.rend(); ++endpoint) {
        if ((*endpoint)->Alive() && (*endpoint)->state == SocketState::Listening) {
            return endpoint->get();
        }
    }
    return nullptr;
}

MemoryEndpoint* MemorySocketFactory::Request(MemoryEndpoint& listener, std::uint16_t remotePort) {
    if (!listener.Alive() || listener.state != SocketState::Listening || listener.handler == nullptr) {
        return nullptr;
    }
    const std::int64_t id = ++nextRequestId_;
    requests_.emplace(id, remotePort);
    // Cleared so that an earlier request's acceptance is not reported for this one.
    accepted_ = nullptr;
    listener.handler->OnConnectionRequest(listener.tag, id);
    // An id the handler did not accept is removed here, so a later Accept of it fails.
    requests_.erase(id);
    return accepted_;
}

void MemorySocketFactory::RunPosted() {
    // Work posted while a batch runs goes to the fresh posted_ vector and runs in the next round;
    // the swap keeps those appends from disturbing the batch being iterated.
    while (!posted_.empty()) {
        std::vector<std::function<void()>> batch;
        batch.swap(posted_);
        for (auto& work : batch) {
            work();
        }
    }
}

bool MemorySocketFactory::TakeRequest(std::int64_t requestId, std::uint16_t& remotePort) {
    const auto found = requests_.find(requestId);
    if (found == requests_.end()) {
        return false;
    }
    remotePort = found->second;
    requests_.erase(found);
    return true;
}

} // namespace kestrelite
