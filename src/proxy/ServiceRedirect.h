#pragma once

// What a messenger server says about where the client goes next. The MD5 login's answer (SNAC 17,03), the older
// login's channel-4 frame and a service redirect (SNAC 01,05) all name the next service in TLV 5, as "host" or
// "host:port"; the client then connects there, and that connection is the messenger's as well.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace kestrelite {

/// A service a messenger server named: the host as written (a name or an IPv4 address) and the port.
struct ServiceAddress {
    /// The port a TLV 5 without one means.
    static constexpr std::uint16_t DefaultPort = 5190;
    /// The longest host accepted: the most that a DNS name can be.
    static constexpr std::size_t MaxHostLength = 255;

    std::string host;
    std::uint16_t port = DefaultPort;

    bool operator==(const ServiceAddress&) const = default;
};

/// Reads the text of a TLV 5: "host" or "host:port". The host is 1 to MaxHostLength letters, digits, "-", "_"
/// and "."; the port 1 to 5 digits for 1 to 65535. Nothing for any other text (blanks, a second colon, an empty
/// port, a control byte).
std::optional<ServiceAddress> ParseServiceAddress(std::string_view text);

/// The service that one whole FLAP frame from a messenger server names (header included, as the proxy cuts it):
/// a channel-2 frame with SNAC 17,03 or 01,05, or a channel-4 frame, whose TLVs hold a TLV 5 that
/// ParseServiceAddress reads. Nothing for any other frame, and for one that is not well formed: a length field
/// that is not the data's, a SNAC shorter than its header, a TLV that runs past the frame's end. Never throws.
std::optional<ServiceAddress> FindAnnouncedService(std::string_view frame);

} // namespace kestrelite
