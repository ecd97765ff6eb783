/*
 * Keeps the services that servers named lately, each as a host compared without case, a port, the
 * time it was last named and any addresses known for it. Announce adds or refreshes an entry and
 * says whether a name lookup should start; its outcome comes back through Resolved, which fills
 * every entry of that name. The queries skip entries older than KeepMilliseconds, but only
 * Announce removes them.
 */
#include "proxy/AnnouncedServices.h"

#include <algorithm>

#include "proxy/DestinationAddress.h"

namespace kestrelite {
namespace {

// Names compare as one text only after this: "Example.COM." and "example.com" both become
// "example.com". Only one final dot goes, so "a.." keeps "a.".
std::string ComparedHost(std::string_view host) {
    if (!host.empty() && host.back() == '.') {
        host.remove_suffix(1);
    }
    std::string compared(host);
    std::transform(compared.begin(), compared.end(), compared.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return compared;
}

} // namespace

bool AnnouncedServices::Announce(const ServiceAddress& where, std::int64_t now) {
    // Pruning first keeps stale entries from taking the MostKept places and from lending a name's
    // old addresses to a new port below.
    std::erase_if(entries_, [&](const Entry& entry) { return !Fresh(entry, now); });
    const std::string host = ComparedHost(where.host);
    const auto same = std::find_if(entries_.begin(), entries_.end(),
                                   [&](const Entry& entry) { return entry.host == host && entry.port == where.port; });
    // Naming the same host and port again only moves its time forward and asks for no second
    // lookup.
    if (same != entries_.end()) {
        same->madeAt = now;
        return false;
    }
    const std::optional<std::uint32_t> literal = ParseDottedAddress(host);
    // A name kept under another port was, or is being, looked up already: its addresses serve this port too.
    const auto named =
        literal ? entries_.end()
                : std::find_if(entries_.begin(), entries_.end(), [&](const Entry& e) { return e.host == host; });
    Entry entry{host, where.port, now, false, {}};
    if (literal) {
        entry.addresses.push_back(*literal);
    } else if (named != entries_.end()) {
        entry.resolving = named->resolving;
        entry.addresses = named->addresses;
    } else {
        entry.resolving = true;
    }
    const bool lookUp = !literal && named == entries_.end();
    // The entry refreshed longest ago goes before the new one is added, so at most MostKept are
    // kept.
    if (entries_.size() >= MostKept) {
        entries_.erase(std::min_element(entries_.begin(), entries_.end(),
                                        [](const Entry& a, const Entry& b) { return a.madeAt < b.madeAt; }));
    }
    entries_.push_back(std::move(entry));
    return lookUp;
}

void AnnouncedServices::Resolved(std::string_view name, const std::vector<std::uint32_t>& addresses) {
    const std::string host = ComparedHost(name);
    for (Entry& entry : entries_) {
        // A name that parses as a dotted address changes nothing here, since such entries already
        // hold their address; every entry of a real name takes the addresses, even one that had
        // resolved before.
        if (entry.host == host && !ParseDottedAddress(host)) {
            entry.resolving = false;
            entry.addresses = addresses;
        }
    }
}

// A name still being looked up has no addresses yet, so it matches no ipv4 here.
bool AnnouncedServices::Announced(std::uint32_t ipv4, std::uint16_t port, std::int64_t now) const {
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.port == port && Fresh(entry, now) &&
               std::find(entry.addresses.begin(), entry.addresses.end(), ipv4) != entry.addresses.end();
    });
}

bool AnnouncedServices::Announced(std::string_view host, std::uint16_t port, std::int64_t now) const {
    const std::string compared = ComparedHost(host);
    return std::any_of(entries_.begin(), entries_.end(), [&](const Entry& entry) {
        return entry.port == port && Fresh(entry, now) && entry.host == compared;
    });
}

bool AnnouncedServices::Resolving(std::uint16_t port, std::int64_t now) const {
    return std::any_of(entries_.begin(), entries_.end(),
                       [&](const Entry& entry) { return entry.port == port && entry.resolving && Fresh(entry, now); });
}

} // namespace kestrelite
