#pragma once

// The services messenger servers named lately (see FindAnnouncedService): the client connects to them next, and
// those connections are the messenger's too. An address is kept as it is; a name is kept as written, with the
// addresses it resolves to once they are known. Each announcement is kept for a while after it was last made.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "proxy/ServiceRedirect.h"

namespace kestrelite {

class AnnouncedServices {
public:
    /// How long an announcement counts after it was last made, in milliseconds.
    static constexpr std::int64_t KeepMilliseconds = 10 * 60 * 1000;
    /// The most announcements kept: a server that names ever new ones pushes out those it named longest ago.
    static constexpr std::size_t MostKept = 64;

    /// Remembers that a server named where at now (milliseconds on a clock that only moves forward). An IPv4
    /// address in dotted decimal is taken as it is; anything else is a name, compared without regard to case and
    /// to one final ".", whose addresses are unknown until Resolved. Returns whether the name should be looked
    /// up now: it is not kept already (as a name being looked up or one that resolved) under any port.
    bool Announce(const ServiceAddress& where, std::int64_t now);
    /// What the lookup of name gave (empty: it did not resolve): every announcement of that name takes these
    /// addresses and is no longer being looked up.
    void Resolved(std::string_view name, const std::vector<std::uint32_t>& addresses);

    /// Whether ipv4:port was named at most KeepMilliseconds before now, as that address or as a name that
    /// resolved to it.
    bool Announced(std::uint32_t ipv4, std::uint16_t port, std::int64_t now) const;
    /// Whether host:port, as a client names its destination (SOCKS4a), was named at most KeepMilliseconds before
    /// now by the same text, compared as Announce compares names.
    bool Announced(std::string_view host, std::uint16_t port, std::int64_t now) const;
    /// Whether a name announced with port at most KeepMilliseconds before now is still being looked up.
    bool Resolving(std::uint16_t port, std::int64_t now) const;

private:
    struct Entry {
        std::string host; // as compared: lower case, without a final "."
        std::uint16_t port = 0;
        std::int64_t madeAt = 0;
        bool resolving = false;
        std::vector<std::uint32_t> addresses;
    };

    bool Fresh(const Entry& entry, std::int64_t now) const { return now - entry.madeAt <= KeepMilliseconds; }

    std::vector<Entry> entries_;
};

} // namespace kestrelite
