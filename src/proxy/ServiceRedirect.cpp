#include "proxy/ServiceRedirect.h"

#include "core/ByteReader.h"
#include "core/Numbers.h"

namespace kestrelite {
namespace {

constexpr std::uint8_t SnacChannel = 2;
constexpr std::uint8_t SignOffChannel = 4;
constexpr std::uint16_t ServiceAddressTlv = 5;
// The SNAC flag that says an extra block, led by its 2-byte length, comes before the SNAC's own data.
constexpr std::uint16_t ExtraDataFlag = 0x8000;
constexpr std::size_t MaxPortDigits = 5;

bool IsHostByte(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_' ||
           c == '.';
}

// The value of the first TLV 5 in a chain of TLVs that fills tlvs exactly; nothing when there is none, or when the
// chain is broken anywhere.
std::optional<std::string_view> ServiceTlv(std::string_view tlvs) {
    ByteReader reader(tlvs);
    std::optional<std::string_view> found;
    while (reader.Ok() && reader.Left() > 0) {
        const std::uint16_t type = reader.U16be();   // bytes 1-2: type
        const std::uint16_t length = reader.U16be(); // bytes 3-4: value length
        const std::string_view value = reader.Take(length);
        if (reader.Ok() && type == ServiceAddressTlv && !found) {
            found = value;
        }
    }
    if (!reader.Ok()) {
        return std::nullopt;
    }
    return found;
}

} // namespace

std::optional<ServiceAddress> ParseServiceAddress(std::string_view text) {
    const std::size_t colon = text.find(':');
    const std::string_view host = text.substr(0, colon);
    if (host.empty() || host.size() > ServiceAddress::MaxHostLength) {
        return std::nullopt;
    }
    for (const char c : host) {
        if (!IsHostByte(c)) {
            return std::nullopt;
        }
    }
    ServiceAddress address{std::string(host), ServiceAddress::DefaultPort};
    if (colon == std::string_view::npos) {
        return address;
    }
    const std::string_view port = text.substr(colon + 1);
    // ParseUnsigned takes digits only: no sign, no blank, no second colon.
    const std::optional<std::uint64_t> number = port.size() <= MaxPortDigits ? ParseUnsigned(port) : std::nullopt;
    if (!number || *number < 1 || *number > 65535) {
        return std::nullopt;
    }
    address.port = static_cast<std::uint16_t>(*number);
    return address;
}

std::optional<ServiceAddress> FindAnnouncedService(std::string_view frame) {
    ByteReader header(frame);
    const std::uint8_t marker = header.U8();     // byte 1: "*"
    const std::uint8_t channel = header.U8();    // byte 2: channel
    header.U16be();                              // bytes 3-4: sequence number
    const std::uint16_t length = header.U16be(); // bytes 5-6: data length
    if (!header.Ok() || marker != '*' || header.Left() != length) {
        return std::nullopt;
    }
    std::string_view tlvs = frame.substr(6);
    if (channel == SnacChannel) {
        ByteReader snac(tlvs);
        const std::uint16_t family = snac.U16be();  // bytes 1-2: family
        const std::uint16_t subtype = snac.U16be(); // bytes 3-4: subtype
        const std::uint16_t flags = snac.U16be();   // bytes 5-6: flags
        snac.U32be();                               // bytes 7-10: request id
        const bool login = family == 0x17 && subtype == 0x03;
        const bool redirect = family == 0x01 && subtype == 0x05;
        if (!snac.Ok() || (!login && !redirect)) {
            return std::nullopt;
        }
        if ((flags & ExtraDataFlag) != 0) {
            snac.Skip(snac.U16be()); // the extra block's length, then the block
        }
        if (!snac.Ok()) {
            return std::nullopt;
        }
        tlvs = tlvs.substr(static_cast<std::size_t>(snac.Position()));
    } else if (channel != SignOffChannel) {
        return std::nullopt;
    }
    const std::optional<std::string_view> value = ServiceTlv(tlvs);
    return value ? ParseServiceAddress(*value) : std::nullopt;
}

} // namespace kestrelite
