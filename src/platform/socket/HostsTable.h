#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "platform/socket/HostLookup.h"

namespace kestrelite {

/// The names of a hosts file (in lower case) with their IPv4 addresses, in the order the file lists them.
using HostsTable = std::unordered_map<std::string, HostAddresses>;

/// Reads the text of a hosts file: on each line an address, then the names that have it, separated by blanks or
/// tabs; "#" starts a comment. Lines whose address is not IPv4 dotted decimal are skipped (the proxy speaks
/// SOCKS4). A name listed on several lines gets each of their addresses once.
HostsTable ParseHostsFile(std::string_view text);

/// The IPv4 address written as four decimal numbers of 0 to 255 joined by dots (192.168.0.1 is 0xC0A80001), or
/// nullopt for anything else, including the short ("127.1") and leading-zero ("010.0.0.1") forms that some
/// readers take as other addresses.
std::optional<std::uint32_t> ParseDottedDecimal(std::string_view text);

/// The answer to a lookup of name that needs no resolver, or nullopt when only a resolver can tell: an address
/// written in dotted decimal is itself; a name that hosts lists (in any case, with or without one trailing dot)
/// has its addresses; "localhost" is 127.0.0.1 even where hosts does not list it; and "invalid" and the names under
/// it never resolve (they are reserved for that), so they answer with no address.
std::optional<HostAddresses> AnswerLocally(std::string_view name, const HostsTable& hosts);

} // namespace kestrelite
