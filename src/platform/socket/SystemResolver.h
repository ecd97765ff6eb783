#pragma once

#include <string>

#include "platform/socket/HostLookup.h"

namespace kestrelite {

/// Asks the system's resolver (getaddrinfo) for name's IPv4 addresses, each once, in the order it gives them; empty
/// when the name does not resolve. It blocks for as long as the resolver takes: with a name server that never
/// answers, its time-out times its attempts (ten seconds and more).
HostAddresses ResolveIpv4(const std::string& name);

} // namespace kestrelite
