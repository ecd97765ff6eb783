// The FLAP path of the proxy control: a connection to port 5190 through the in-memory sockets, then client and
// server byte streams interleaved and cut at points the fuzzer chooses. Frames are handed out whole, renumbered
// one after another each way, and no byte is lost or made up.
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzFolder.h"
#include "RelayOwner.h"
#include "platform/socket/MemorySocketFactory.h"
#include "proxy/FlapCut.h"
#include "proxy/Ots.h"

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
    return 0;
}
