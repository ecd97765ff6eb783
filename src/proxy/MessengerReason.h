#pragma once

#include <string_view>

namespace kestrelite {

/// Why the proxy takes a connection for the messenger's (cut into FLAP frames, renumbered, its profile captured),
/// or None for one it relays raw. Decided once, when the client's request is accepted.
enum class MessengerReason {
    None,      // relayed byte for byte
    FlapPort,  // its destination port is 5190
    Announced, // a messenger server named its destination as the next service lately
    Listed,    // its destination port is one of the messenger ports of the options
};

/// Words for the user: "port 5190", "announced by the server", "listed in the options"; empty for None.
constexpr std::string_view MessengerReasonText(MessengerReason reason) {
    switch (reason) {
    case MessengerReason::FlapPort:
        return "port 5190";
    case MessengerReason::Announced:
        return "announced by the server";
    case MessengerReason::Listed:
        return "listed in the options";
    case MessengerReason::None:
        break;
    }
    return {};
}

} // namespace kestrelite
