// The SOCKS4 handshake of the proxy control, fed a client byte stream cut at points the fuzzer chooses,
// through the in-memory sockets. The whole input is also read by ParseSocks4Request directly.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzFolder.h"
#include "RelayOwner.h"
#include "platform/socket/MemorySocketFactory.h"
#include "proxy/Ots.h"
#include "proxy/Socks4Request.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

namespace {

// A request that is complete in some bytes stays so, with the same size, whatever follows; every shorter
// prefix of it needs more.
void CheckParser(std::string_view bytes) {
    const Socks4Request whole = ParseSocks4Request(bytes, Ots::MaxUserIdLength);
    if (whole.result != Socks4Request::Result::Complete) {
        return;
    }
    Check(whole.size >= 9 && whole.size <= std::ssize(bytes) && whole.destBytes.size() == 6);
    Check(ParseSocks4Request(bytes.substr(0, whole.size), Ots::MaxUserIdLength).size == whole.size);
    Check(ParseSocks4Request(bytes.substr(0, whole.size - 1), Ots::MaxUserIdLength).result ==
          Socks4Request::Result::NeedMore);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckParser(std::string_view(reinterpret_cast<const char*>(data), size));

    FuzzedDataProvider input(data, size);
    const bool failConnect = input.ConsumeBool();
    const bool peerCloses = input.ConsumeBool();
    MemorySocketFactory sockets;
    fuzz::RelayOwner owner;
    Ots ots(sockets, owner);
    owner.ots = &ots;
    std::string error;
    Check(ots.StartListen(1080, error));
    MemoryEndpoint* client = sockets.Request(*sockets.Endpoints().front());
    Check(client != nullptr);
    const std::int16_t index = static_cast<std::int16_t>(client->tag / 2);

    std::string delivered;
    std::string served;
    MemoryEndpoint* server = nullptr;
    bool granted = false;
    // Bounded: every round takes at least one byte of input or ends the loop.
    while (input.remaining_bytes() > 0 && client->Alive() && client->state == SocketState::Connected) {
        const auto length = input.ConsumeIntegralInRange<std::size_t>(1, 48);
        const std::string chunk = input.ConsumeBytesAsString(length);
        if (chunk.empty()) {
            break;
        }
        client->Deliver(chunk);
        delivered += chunk;
        sockets.RunPosted();
        if (server == nullptr) {
            server = sockets.LiveEndpoint(index * 2 + 1);
            if (server != nullptr && server->state == SocketState::Connecting) {
                if (failConnect) {
                    server->Fail(10061, "Connection refused");
                    sockets.RunPosted();
                    break;
                }
                const SocketSlot& slot = ots.Slot(index);
                Check(server->remotePort == slot.DestPort && server->remoteHost == slot.DestHost);
                server->CompleteConnect();
                sockets.RunPosted();
                // The grant: 00 5A, then the destination port and address as the client sent them.
                Check(client->TakeSent() == std::string("\x00\x5A", 2) + slot.DestBytes);
                granted = true;
            }
        }
        if (server != nullptr && server->Alive()) {
            served += server->TakeSent();
        }
    }
    if (granted && server->Alive() && server->state == SocketState::Connected) {
        // Raw relay: once the request is taken, every later byte reaches the server once and in order.
        // (Port 5190 is cut into frames instead; the FLAP fuzzer checks that path.)
        const bool raw = ots.Slot(index).DestPort != 5190;
        if (raw) {
            Check(served.size() <= delivered.size());
            Check(delivered.compare(delivered.size() - served.size(), served.size(), served) == 0);
            Check(client->waiting.empty());
        }
        if (peerCloses) {
            server->Deliver("reply");
            sockets.RunPosted();
            Check(client->TakeSent() == "reply");
            server->PeerClose();
            sockets.RunPosted();
        }
    }
    return 0;
}
