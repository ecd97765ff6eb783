#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <unordered_map>

#include <QObject>

#include "platform/socket/HostLookup.h"
#include "platform/socket/LookupQueue.h"

namespace kestrelite {

/// Runs host name lookups on a few threads of its own and hands the answers to the thread that created it,
/// through its event loop. A system lookup cannot be stopped, and with a name server that never answers it runs
/// for many seconds: so the waiting lookups are bounded, a lookup whose connection ended leaves the queue at once,
/// and one already running stops counting at once and its answer is thrown away when it comes. Past the bound a
/// lookup is refused at once. Destroying the pool never waits for its threads: one stuck in the resolver finishes
/// unheard. The pool must outlive the lookups it started.
///
/// The bound is over all clients together. Every client is a process of the user who runs the proxy, on
/// 127.0.0.1, and holds at most one lookup per connection (its one request), so a bound per address or per user
/// would be this same bound again; per connection it is one by construction.
class ResolverPool {
public:
    /// Looks a name up, blocking; empty when it does not resolve.
    using Resolve = std::function<HostAddresses(const std::string& name)>;

    /// Threads enough for a messenger's few names, and few enough that stuck ones cost little.
    static constexpr int Threads = 4;
    /// Far more than a client looks up at once; a lookup that resolves takes milliseconds.
    static constexpr std::size_t MaxUnderWay = 64;

    /// A pool that looks names up with resolve on up to threads threads (started when first needed), with at most
    /// maxUnderWay lookups waiting or running for someone at a time.
    explicit ResolverPool(Resolve resolve, int threads = Threads, std::size_t maxUnderWay = MaxUnderWay);
    ~ResolverPool();
    ResolverPool(const ResolverPool&) = delete;
    ResolverPool& operator=(const ResolverPool&) = delete;

    /// Starts looking name up; done is called once with the answer, through the event loop, unless the returned
    /// lookup is destroyed first. nullptr, and done never called, when maxUnderWay lookups are under way.
    std::unique_ptr<HostLookup> Start(const std::string& name, std::function<void(HostAddresses)> done);
    /// Gives an answer known already the same way: done is called with addresses through the event loop, unless
    /// the returned lookup is destroyed first.
    std::unique_ptr<HostLookup> Answer(HostAddresses addresses, std::function<void(HostAddresses)> done);

private:
    class PooledLookup;
    struct Shared;

    void Deliver(LookupQueue::Id id, HostAddresses addresses);
    void Drop(LookupQueue::Id id);
    static void Work(const std::shared_ptr<Shared>& shared);

    // What the threads use, kept alive by each of them as long as it runs, so a stuck thread outlives the pool.
    std::shared_ptr<Shared> shared_;
    // The callbacks of the lookups that are still wanted; touched on the pool's own thread only.
    std::unordered_map<LookupQueue::Id, std::function<void(HostAddresses)>> callbacks_;
    LookupQueue::Id nextId_ = 0;
    // The answers reach the pool's thread through its event loop as calls on this object; destroyed with the pool,
    // it takes any answer still on the way with it.
    QObject poster_;
};

} // namespace kestrelite
