/*
 * Converts IPv4 addresses between 32-bit numbers, high byte first, and dotted decimal, and picks
 * which addresses a resolved host name is connected to. ChooseDestination turns the resolver's
 * numbers into the texts to try, after refusing any set that leads back into the proxy.
 */
#include "proxy/DestinationAddress.h"

#include <algorithm>

#include "core/Numbers.h"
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

std::optional<std::uint32_t> ParseDottedAddress(std::string_view text) {
    std::uint32_t address = 0;
    for (int part = 0; part < 4; ++part) {
        // The first three parts end at a dot; the fourth takes all the text that is left.
        const std::size_t dot = part < 3 ? text.find('.') : text.size();
        if (dot == std::string_view::npos) {
            return std::nullopt;
        }
        const std::string_view digits = text.substr(0, dot);
        const std::optional<std::uint64_t> number = digits.size() <= 3 ? ParseUnsigned(digits) : std::nullopt;
        if (!number || *number > 255) {
            return std::nullopt;
        }
        address = address << 8 | static_cast<std::uint32_t>(*number);
        // After the fourth part, dot equals the text's size, so the min keeps the cut within the
        // text.
        text.remove_prefix(std::min(dot + 1, text.size()));
    }
    return address;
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
