// The proxy control's way to a destination: an address is connected to at once; a host name (SOCKS4a) is looked
// up without blocking the event loop, and the addresses it resolves to are tried in turn. The lookup runs under
// the connect's time limit, and goes with its connection; one the sockets refuse (too many under way) is rejected
// at once.

#include <utility>

#include "proxy/DestinationAddress.h"
#include "proxy/Guarded.h"
#include "proxy/Ots.h"

namespace kestrelite {

void Ots::ConnectTo(std::int16_t Index, const std::string& address) {
    SocketSlot& slot = slots_[Index].record;
    slot.DestHost = address;
    slots_[Index].server->Close();
    slots_[Index].server->Connect(slot.DestHost, slot.DestPort);
}

bool Ots::ConnectNext(std::int16_t Index) {
    std::vector<std::string>& addresses = slots_[Index].run.nextAddresses;
    if (addresses.empty()) {
        return false;
    }
    const std::string address = std::move(addresses.front());
    addresses.erase(addresses.begin());
    ConnectTo(Index, address);
    return true;
}

void Ots::LookUp(std::int16_t Index, const std::string& name) {
    EnterPhase(Index, Phase::LookingUp);
    StartDeadline(Index);
    Run& run = slots_[Index].run;
    run.hostName = name;
    const std::uint64_t generation = run.generation;
    // The lookup lives in the slot's run: a connection that ends drops it, and its answer with it.
    run.lookup = sockets_.LookUpHost(
        name, [this, Index, generation](HostAddresses addresses) { HostLookedUp(Index, generation, addresses); });
    if (run.lookup == nullptr) {
        Reject(Index, "Refused: too many host names are being looked up (" + name + ")");
    }
}

void Ots::HostLookedUp(std::int16_t Index, std::uint64_t generation, const HostAddresses& addresses) {
    // an answer whose handling fails leaves the slot to its time limit
    Guarded([&] {
        if (!Alive(Index, generation) || slots_[Index].run.phase != Phase::LookingUp) {
            return;
        }
        Run& run = slots_[Index].run;
        ResolvedDestination destination = ChooseDestination(addresses, slots_[Index].record.DestPort, ListeningPort());
        switch (destination.verdict) {
        case ResolvedDestination::Verdict::LeadsBack:
            Reject(Index, "Refused: the destination is this proxy");
            return;
        case ResolvedDestination::Verdict::NotFound:
            Reject(Index, "Socket Error: Host not found (" + run.hostName + ")");
            return;
        case ResolvedDestination::Verdict::Connect:
            break;
        }
        run.lookup.reset();
        run.nextAddresses = std::move(destination.addresses);
        // The deadline runs on: it covers the lookup and the connect together.
        EnterPhase(Index, Phase::Connecting);
        ConnectNext(Index);
    });
}

} // namespace kestrelite
