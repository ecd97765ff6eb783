#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/socket/MemoryEndpoint.h"
#include "platform/socket/MemoryTimer.h"
#include "platform/socket/SocketFactory.h"

namespace kestrelite {

/// Creates in-memory sockets for tests and keeps their endpoints, in creation order, for the test to drive; its
/// timers run on a clock that moves only when the test moves it, and its host names resolve to what the test says.
class MemorySocketFactory : public SocketFactory {
public:
    /// A new closed MemorySocket; its endpoint is appended to Endpoints().
    std::unique_ptr<Socket> CreateSocket() override;

    /// A new stopped MemoryTimer.
    std::unique_ptr<SocketTimer> CreateTimer(std::function<void()> work) override;
    /// The test clock, which starts at 0.
    std::int64_t NowMilliseconds() const override { return now_; }
    /// A lookup answered through RunPosted with the addresses that AddHost gave name when the lookup started
    /// (none for a name never added); nullptr while RefuseLookups is on.
    std::unique_ptr<HostLookup> LookUpHost(const std::string& name, std::function<void(HostAddresses)> done) override;
    /// Makes lookups of name that start from now on answer with addresses (empty: the name does not resolve).
    void AddHost(const std::string& name, HostAddresses addresses) { hosts_[name] = std::move(addresses); }
    /// Makes lookups that start from now on refused at once, as when too many are under way (or accepted again).
    void RefuseLookups(bool refuse) { refuseLookups_ = refuse; }
    /// Moves the test clock on by milliseconds, running each timer's work at every tick that falls due on the way,
    /// earliest first.
    void AdvanceClock(std::int64_t milliseconds);

    /// Every endpoint created so far, oldest first.
    const std::vector<std::shared_ptr<MemoryEndpoint>>& Endpoints() const { return endpoints_; }
    /// The live endpoint whose socket carries this handler tag, or nullptr.
    MemoryEndpoint* LiveEndpoint(std::int32_t tag) const;
    /// The live endpoint that listens now (the newest when several do), or nullptr.
    MemoryEndpoint* ListeningEndpoint() const;

    /// A client connects to the listening endpoint from 127.0.0.1:remotePort: OnConnectionRequest follows. Returns
    /// the endpoint that accepted it, or nullptr when it was not accepted (the request is then closed).
    MemoryEndpoint* Request(MemoryEndpoint& listener, std::uint16_t remotePort = 40000);
    /// Makes Listen on this port fail, as if another program held it.
    void TakePort(std::uint16_t port) { takenPorts_.insert(port); }
    /// Runs the work posted by the sockets (what the event loop would run next), until none is left.
    void RunPosted();

    // Used by MemorySocket.
    bool PortTaken(std::uint16_t port) const { return takenPorts_.count(port) != 0; }
    std::uint16_t FreePort() { return nextFreePort_++; }
    bool TakeRequest(std::int64_t requestId, std::uint16_t& remotePort);
    void Post(std::function<void()> work) { posted_.push_back(std::move(work)); }
    void NoteAccepted(MemoryEndpoint* endpoint) { accepted_ = endpoint; }
    // Used by MemoryTimer.
    void AddTimer(std::shared_ptr<MemoryTimer::State> timer);

private:
    std::vector<std::shared_ptr<MemoryEndpoint>> endpoints_;
    std::map<std::string, HostAddresses> hosts_;
    std::map<std::int64_t, std::uint16_t> requests_;
    std::set<std::uint16_t> takenPorts_;
    std::vector<std::function<void()>> posted_;
    std::vector<std::weak_ptr<MemoryTimer::State>> timers_;
    MemoryEndpoint* accepted_ = nullptr;
    bool refuseLookups_ = false;
    std::int64_t now_ = 0;
    std::int64_t nextRequestId_ = 0;
    std::uint16_t nextFreePort_ = 50000;
};

} // namespace kestrelite
