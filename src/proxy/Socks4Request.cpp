#include "proxy/Socks4Request.h"

#include <algorithm>

#include "core/ByteReader.h"
#include "proxy/DestinationAddress.h"

namespace kestrelite {
namespace {

// Where a field closed by a zero byte ends, in text that starts with the field.
struct ZeroClosed {
    enum class End { Found, NeedMore, TooLong } end;
    std::int64_t length = 0; // of the field without its zero byte, when found
};

ZeroClosed FindZeroClosed(std::string_view text, std::int64_t maxLength) {
    const std::size_t zero = text.find('\0');
    if (zero == std::string_view::npos) {
        const bool tooLong = static_cast<std::int64_t>(text.size()) > maxLength;
        return {tooLong ? ZeroClosed::End::TooLong : ZeroClosed::End::NeedMore};
    }
    const auto length = static_cast<std::int64_t>(zero);
    return {length > maxLength ? ZeroClosed::End::TooLong : ZeroClosed::End::Found, length};
}

} // namespace

bool IsPrintableHostName(std::string_view name) {
    return std::none_of(name.begin(), name.end(), [](char c) {
        const auto byte = static_cast<unsigned char>(c);
        return byte <= 0x20 || byte == 0x7F;
    });
}

Socks4Request ParseSocks4Request(std::string_view bytes, std::int64_t maxUserId) {
    Socks4Request request;
    ByteReader reader(bytes);
    // byte 1: version 4; byte 2: command 1 (CONNECT). Anything else is not ours, decided as soon as it shows.
    const std::uint8_t version = reader.U8();
    if (reader.Ok() && version != 4) {
        request.result = Socks4Request::Result::NotConnect;
        return request;
    }
    const std::uint8_t command = reader.U8();
    if (reader.Ok() && command != 1) {
        request.result = Socks4Request::Result::NotConnect;
        return request;
    }
    // bytes 3-4: destination port, big-endian; bytes 5-8: destination IPv4 address
    const std::string_view dest = reader.Take(6);
    if (!reader.Ok()) {
        return request;
    }
    // bytes 9 onward: the user id, closed by a zero byte
    const std::string_view afterHeader = bytes.substr(8);
    const ZeroClosed userId = FindZeroClosed(afterHeader, maxUserId);
    if (userId.end != ZeroClosed::End::Found) {
        if (userId.end == ZeroClosed::End::TooLong) {
            request.result = Socks4Request::Result::UserIdTooLong;
        }
        return request;
    }
    ByteReader fields(dest);
    const std::uint16_t port = fields.U16be();
    const std::uint32_t address = fields.U32be();
    std::int64_t size = 8 + userId.length + 1;
    // SOCKS4a: an address 0.0.0.x with x not 0 says that a host name, closed by a zero byte, follows the user id.
    const bool byName = address >> 8 == 0 && address != 0;
    if (byName) {
        const std::string_view afterUserId = afterHeader.substr(static_cast<std::size_t>(userId.length) + 1);
        const ZeroClosed name = FindZeroClosed(afterUserId, Socks4Request::MaxHostNameLength);
        if (name.end != ZeroClosed::End::Found) {
            if (name.end == ZeroClosed::End::TooLong) {
                request.result = Socks4Request::Result::HostNameTooLong;
            }
            return request;
        }
        request.hostName = Bytes(afterUserId.substr(0, static_cast<std::size_t>(name.length)));
        size += name.length + 1;
    }
    request.byName = byName;
    request.destPort = port;
    request.destAddress = address;
    request.destHost = DottedAddress(address);
    request.destBytes = Bytes(dest);
    request.size = size;
    request.result = Socks4Request::Result::Complete;
    return request;
}

} // namespace kestrelite
