#include "platform/socket/ResolverPool.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include <QMetaObject>

namespace kestrelite {

struct ResolverPool::Shared {
    Shared(Resolve resolve, int maxThreads, std::size_t maxUnderWay)
        : resolve(std::move(resolve)), maxThreads(maxThreads), queue(maxUnderWay) {}

    const Resolve resolve;
    const int maxThreads;
    std::mutex mutex;
    std::condition_variable wake;
    // Everything below is guarded by mutex.
    LookupQueue queue;
    int threads = 0;
    int idle = 0;
    // The pool while it lives, and its poster; nullptr once it is gone, so no answer is posted to it after.
    ResolverPool* pool = nullptr;
};

// A lookup's handle: destroying it drops the lookup, wherever it stands.
class ResolverPool::PooledLookup : public HostLookup {
public:
    PooledLookup(ResolverPool& pool, LookupQueue::Id id) : pool_(pool), id_(id) {}
    ~PooledLookup() override { pool_.Drop(id_); }
    PooledLookup(const PooledLookup&) = delete;
    PooledLookup& operator=(const PooledLookup&) = delete;

private:
    ResolverPool& pool_;
    LookupQueue::Id id_;
};

ResolverPool::ResolverPool(Resolve resolve, int threads, std::size_t maxUnderWay)
    : shared_(std::make_shared<Shared>(std::move(resolve), threads, maxUnderWay)) {
    shared_->pool = this;
}

ResolverPool::~ResolverPool() {
    {
        const std::lock_guard lock(shared_->mutex);
        shared_->pool = nullptr;
    }
    // Idle threads end now; busy ones end when the resolver returns, and nothing waits for them.
    shared_->wake.notify_all();
}

std::unique_ptr<HostLookup> ResolverPool::Start(const std::string& name, std::function<void(HostAddresses)> done) {
    const LookupQueue::Id id = ++nextId_;
    {
        const std::lock_guard lock(shared_->mutex);
        if (!shared_->queue.Add(id, name)) {
            return nullptr;
        }
        if (shared_->queue.Waiting() > static_cast<std::size_t>(shared_->idle) &&
            shared_->threads < shared_->maxThreads) {
            try {
                // Detached at once: the pool never joins a thread that may be stuck in the resolver.
                std::thread(Work, shared_).detach();
            } catch (...) {
                shared_->queue.Drop(id);
                throw;
            }
            ++shared_->threads;
        }
    }
    shared_->wake.notify_one();
    callbacks_.emplace(id, std::move(done));
    return std::make_unique<PooledLookup>(*this, id);
}

std::unique_ptr<HostLookup> ResolverPool::Answer(HostAddresses addresses, std::function<void(HostAddresses)> done) {
    const LookupQueue::Id id = ++nextId_;
    callbacks_.emplace(id, std::move(done));
    QMetaObject::invokeMethod(
        &poster_, [this, id, addresses = std::move(addresses)]() mutable { Deliver(id, std::move(addresses)); },
        Qt::QueuedConnection);
    return std::make_unique<PooledLookup>(*this, id);
}

void ResolverPool::Deliver(LookupQueue::Id id, HostAddresses addresses) {
    const auto found = callbacks_.find(id);
    if (found == callbacks_.end()) {
        return;
    }
    // Held here, the callback outlives a lookup that it destroys.
    const std::function<void(HostAddresses)> done = std::move(found->second);
    callbacks_.erase(found);
    done(std::move(addresses));
}

void ResolverPool::Drop(LookupQueue::Id id) {
    callbacks_.erase(id);
    const std::lock_guard lock(shared_->mutex);
    shared_->queue.Drop(id);
}

void ResolverPool::Work(const std::shared_ptr<Shared>& shared) {
    std::unique_lock lock(shared->mutex);
    for (;;) {
        ++shared->idle;
        shared->wake.wait(lock, [&] { return shared->pool == nullptr || shared->queue.Waiting() != 0; });
        --shared->idle;
        if (shared->pool == nullptr) {
            return;
        }
        const LookupQueue::Lookup next = *shared->queue.Take();
        lock.unlock();
        HostAddresses addresses;
        try {
            addresses = shared->resolve(next.name);
        } catch (const std::exception&) {
            // a lookup that cannot be made (out of memory) answers that the name does not resolve
        }
        lock.lock();
        // Posted under the lock: the pool cannot go away between the look at it and the post.
        if (shared->queue.Finish(next.id) && shared->pool != nullptr) {
            ResolverPool* pool = shared->pool;
            QMetaObject::invokeMethod(
                &pool->poster_,
                [pool, id = next.id, addresses = std::move(addresses)]() mutable {
                    pool->Deliver(id, std::move(addresses));
                },
                Qt::QueuedConnection);
        }
    }
}

} // namespace kestrelite
