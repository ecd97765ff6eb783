// Which connections are the messenger's. Besides port 5190 and the messenger ports, a messenger server tells: its
// answers name the service the client connects to next (see FindAnnouncedService), which may listen on any port.
// The proxy reads those answers as they pass, keeps what they named (AnnouncedServices), looks the names among
// them up, and takes a request for such a destination for the messenger's from its first byte.

#include <algorithm>
#include <utility>

#include "proxy/DestinationAddress.h"
#include "proxy/Guarded.h"
#include "proxy/Ots.h"

namespace kestrelite {

MessengerReason Ots::MessengerDestination(std::int16_t Index) const {
    const Run& run = slots_[Index].run;
    const std::uint16_t port = slots_[Index].record.DestPort;
    const std::int64_t now = sockets_.NowMilliseconds();
    if (port == FlapPort) {
        return MessengerReason::FlapPort;
    }
    // A request for 0.0.0.x names its host (SOCKS4a): that name is compared, as the client gave it.
    if (InThisNetwork(run.address) ? announced_.Announced(run.hostName, port, now)
                                   : announced_.Announced(run.address, port, now)) {
        return MessengerReason::Announced;
    }
    if (std::find(messengerPorts_.begin(), messengerPorts_.end(), port) != messengerPorts_.end()) {
        return MessengerReason::Listed;
    }
    return MessengerReason::None;
}

bool Ots::Classify(std::int16_t Index) {
    const std::uint64_t generation = slots_[Index].run.generation;
    const MessengerReason why = MessengerDestination(Index);
    slots_[Index].run.messenger = why;
    if (why != MessengerReason::None) {
        owner_.MessengerConnection(Index, why);
    } else {
        KeepReserve(Index);
    }
    return Alive(Index, generation);
}

void Ots::ConnectAnnounced(std::int16_t Index) {
    if (!Classify(Index)) {
        return;
    }
    EnterPhase(Index, Phase::Connecting);
    StartDeadline(Index);
    ConnectTo(Index, DottedAddress(slots_[Index].run.address));
}

void Ots::NoteAnnouncement(std::string_view frame) {
    const std::optional<ServiceAddress> where = FindAnnouncedService(frame);
    if (!where || !announced_.Announce(*where, sockets_.NowMilliseconds()) ||
        announcementLookups_.contains(where->host)) {
        return;
    }
    // As many lookups at most as announcements are kept; a name beyond them counts as one that did not resolve.
    if (announcementLookups_.size() >= AnnouncedServices::MostKept) {
        announced_.Resolved(where->host, {});
        return;
    }
    std::unique_ptr<HostLookup> lookup = sockets_.LookUpHost(
        where->host, [this, name = where->host](HostAddresses addresses) { AnnouncementLookedUp(name, addresses); });
    // A lookup refused because too many are under way: the name counts as one that did not resolve.
    if (lookup == nullptr) {
        announced_.Resolved(where->host, {});
        return;
    }
    announcementLookups_[where->host] = std::move(lookup);
}

void Ots::AnnouncementLookedUp(std::string name, const HostAddresses& addresses) {
    // an answer whose handling fails leaves the waiting requests to their time limit
    Guarded([&] {
        announced_.Resolved(name, addresses);
        announcementLookups_.erase(name); // the lookup that called, and its callback, go here
        const std::int64_t now = sockets_.NowMilliseconds();
        // Going on may change the table: its size is read anew each time.
        for (std::size_t a = 1; a < slots_.size(); ++a) {
            const auto index = static_cast<std::int16_t>(a);
            if (slots_[a].run.open && slots_[a].run.phase == Phase::Announcing &&
                !announced_.Resolving(slots_[a].record.DestPort, now)) {
                ConnectAnnounced(index);
            }
        }
    });
}

} // namespace kestrelite
