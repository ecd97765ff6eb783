#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kestrelite {

/// An IPv4 address (192.168.0.1 is 0xC0A80001) in dotted decimal.
std::string DottedAddress(std::uint32_t ipv4);

/// The IPv4 address that text writes in dotted decimal (four numbers 0 to 255 of one to three digits), or
/// nothing.
std::optional<std::uint32_t> ParseDottedAddress(std::string_view text);

/// Whether ipv4 lies in 0.0.0.0/8, "this network": an address to send from, never one to connect to. Linux takes
/// 0.0.0.0 for the local host, and SOCKS4a writes a request for a host name as 0.0.0.x.
bool InThisNetwork(std::uint32_t ipv4);

/// Where a request for a host name goes, given the addresses the name resolved to.
struct ResolvedDestination {
    /// The most addresses tried for one name; a name that resolves to more has its first ones tried.
    static constexpr std::size_t MostTried = 8;

    enum class Verdict {
        Connect,   // try addresses in turn
        NotFound,  // no address to connect to
        LeadsBack, // an address leads back into the proxy itself
    };
    Verdict verdict = Verdict::NotFound;
    /// For Connect, the addresses to try, in dotted decimal, in the order the name resolved to them.
    std::vector<std::string> addresses;
};

/// LeadsBack when any of resolved, on port, leads back into the proxy listening on listeningPort (as
/// LeadsBackToProxy tells); otherwise Connect with the addresses outside 0.0.0.0/8 (the first MostTried of them),
/// or NotFound when none is left.
ResolvedDestination ChooseDestination(const std::vector<std::uint32_t>& resolved, std::uint16_t port,
                                      std::uint16_t listeningPort);

} // namespace kestrelite
