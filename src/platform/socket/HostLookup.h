#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace kestrelite {

/// What a host name lookup answers: the name's IPv4 addresses as numbers (127.0.0.1 is 0x7F000001), in the order
/// the system gave them; empty when the name does not resolve.
using HostAddresses = std::vector<std::uint32_t>;

/// A host name lookup under way (SocketFactory::LookUpHost). Destroying it drops the answer: its callback is
/// not called afterwards. It may be destroyed from inside its own callback.
class HostLookup {
public:
    virtual ~HostLookup() = default;
};

} // namespace kestrelite
