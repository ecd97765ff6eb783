#include "proxy/DestinationAddress.h"

#include <algorithm>

#include "proxy/SelfDestination.h"

namespace kestrelite {

std::string DottedAddress(std::uint32_t ipv4) {
    std::string text;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if (shift < 24) {
            text += '.';
        }
        text += std::to_string(ipv4 >> shift & 0xFF);
    }
    return text;
}

bool InThisNetwork(std::uint32_t ipv4) {
    return ipv4 >> 24 == 0;
}

ResolvedDestination ChooseDestination(const std::vector<std::uint32_t>& resolved, std::uint16_t port,
                                      std::uint16_t listeningPort) {
    ResolvedDestination destination;
    // One address back into the proxy refuses the name: trying the others would make its answer depend on luck.
    if (std::any_of(resolved.begin(), resolved.end(),
                    [&](std::uint32_t ipv4) { return LeadsBackToProxy(port, ipv4, listeningPort); })) {
        destination.verdict = ResolvedDestination::Verdict::LeadsBack;
        return destination;
    }
    for (const std::uint32_t ipv4 : resolved) {
        if (!InThisNetwork(ipv4) && destination.addresses.size() < ResolvedDestination::MostTried) {
            destination.addresses.push_back(DottedAddress(ipv4));
        }
    }
    destination.verdict =
        destination.addresses.empty() ? ResolvedDestination::Verdict::NotFound : ResolvedDestination::Verdict::Connect;
    return destination;
}

} // namespace kestrelite
