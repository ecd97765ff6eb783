// The FLAP path of the proxy control: a connection to port 5190 through the in-memory sockets, then client and
// server byte streams interleaved and cut at points the fuzzer chooses. Frames are handed out whole, renumbered
// one after another each way, and no byte is lost or made up. The server's frames pass the reader of announced
// services on their way; the input's start is also read as one server frame by that reader alone.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzFolder.h"
#include "RelayOwner.h"
#include "platform/socket/MemorySocketFactory.h"
#include "proxy/FlapCut.h"
#include "proxy/Ots.h"
#include "proxy/ServiceRedirect.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

namespace {

// What one side has delivered and what the other side has received of it.
struct Direction {
    MemoryEndpoint* from;
    MemoryEndpoint* to;
    std::size_t delivered = 0;
    std::size_t received = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    {
        // The cutter alone: a frame is never larger than the bytes waiting.
        const std::string_view bytes(reinterpret_cast<const char*>(data), size);
        const FlapCut cut = CutFlap(bytes.substr(0, FlapHeaderSize), std::ssize(bytes));
        Check(cut.result != FlapCut::Result::Frame || (cut.size >= FlapHeaderSize && cut.size <= std::ssize(bytes)));
        // The announcement reader alone: a service it reads is a host of 1 to 255 bytes and a port, as its TLV 5
        // wrote them inside the frame.
        if (cut.result == FlapCut::Result::Frame) {
            const std::string_view frame = bytes.substr(0, static_cast<std::size_t>(cut.size));
            if (const std::optional<ServiceAddress> service = FindAnnouncedService(frame)) {
                Check(!service->host.empty() && service->host.size() <= ServiceAddress::MaxHostLength);
                Check(service->port != 0);
                Check(frame.find(service->host) != std::string_view::npos);
                Check(ParseServiceAddress(service->host) == ServiceAddress{service->host, ServiceAddress::DefaultPort});
            }
        }
    }

    MemorySocketFactory sockets;
    fuzz::RelayOwner owner;
    Ots ots(sockets, owner);
    owner.ots = &ots;
    std::string error;
    Check(ots.StartListen(1080, error));
    MemoryEndpoint* client = sockets.Request(*sockets.Endpoints().front());
    Check(client != nullptr);
    const std::int16_t index = static_cast<std::int16_t>(client->tag / 2);
    // version 4, CONNECT, port 5190, 127.0.0.1, empty user id
    client->Deliver(std::string("\x04\x01\x14\x46\x7F\x00\x00\x01\x00", 9));
    MemoryEndpoint* server = sockets.LiveEndpoint(index * 2 + 1);
    Check(server != nullptr);
    server->CompleteConnect();
    sockets.RunPosted();
    client->TakeSent();

    FuzzedDataProvider input(data, size);
    Direction up{client, server};
    Direction down{server, client};
    // Bounded: every round takes at least one byte of input or ends the loop.
    while (input.remaining_bytes() > 0) {
        Direction& way = input.ConsumeBool() ? up : down;
        const auto length = input.ConsumeIntegralInRange<std::size_t>(1, 64);
        const std::string chunk = input.ConsumeBytesAsString(length);
        if (chunk.empty()) {
            break;
        }
        way.from->Deliver(chunk);
        way.delivered += chunk.size();
        sockets.RunPosted();
        up.received += server->TakeSent().size();
        down.received += client->TakeSent().size();
        Check(client->state == SocketState::Connected && server->state == SocketState::Connected);
        // Renumbering keeps every frame's length; what is not sent yet waits, unread, for the rest of its frame.
        Check(up.received + client->waiting.size() == up.delivered);
        Check(down.received + server->waiting.size() == down.delivered);
    }

    // A client that connects next to 127.0.0.1:5191, which the server's frames may have named (by address, or by a
    // name whose lookup answered with the posted work): it is granted at once, framed or not.
    MemoryEndpoint* next = sockets.Request(*sockets.Endpoints().front());
    Check(next != nullptr);
    const auto nextIndex = static_cast<std::int16_t>(next->tag / 2);
    // version 4, CONNECT, port 5191, 127.0.0.1, empty user id
    const std::string request("\x04\x01\x14\x47\x7F\x00\x00\x01\x00", 9);
    next->Deliver(request);
    sockets.RunPosted();
    MemoryEndpoint* nextServer = sockets.LiveEndpoint(nextIndex * 2 + 1);
    Check(nextServer != nullptr && nextServer->state == SocketState::Connecting);
    nextServer->CompleteConnect();
    sockets.RunPosted();
    Check(next->TakeSent() == std::string("\x00\x5A", 2) + request.substr(2, 6));
    return 0;
}
