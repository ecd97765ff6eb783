#include "proxy/Socks4Request.h"

#include "core/ByteReader.h"

namespace kestrelite {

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
    const std::string_view rest = bytes.substr(8);
    const std::size_t zero = rest.find('\0');
    if (zero == std::string_view::npos) {
        if (static_cast<std::int64_t>(rest.size()) > maxUserId) {
            request.result = Socks4Request::Result::UserIdTooLong;
        }
        return request;
    }
    if (static_cast<std::int64_t>(zero) > maxUserId) {
        request.result = Socks4Request::Result::UserIdTooLong;
        return request;
    }
    ByteReader fields(dest);
    request.destPort = fields.U16be();
    for (int part = 0; part < 4; ++part) {
        if (part > 0) {
            request.destHost += '.';
        }
        request.destHost += std::to_string(fields.U8());
    }
    request.destBytes = Bytes(dest);
    request.size = 8 + static_cast<std::int64_t>(zero) + 1;
    request.result = Socks4Request::Result::Complete;
    return request;
}

} // namespace kestrelite
