// The FLAP path of the proxy control on the native sockets, over real loopback connections: the client and the
// server send whole frames of sizes the fuzzer chooses, cut into writes at points it chooses. Every frame comes
// out on the other side whole and in order, renumbered one after another, within a bounded number of event-loop
// turns; then a close on either side reaches the other.
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzFolder.h"
#include "LoopbackProxy.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;
using kestrelite::fuzz::RawEnd;

namespace {

// The largest data length generated: the largest a FLAP frame can carry.
constexpr std::size_t MaxFrameData = 65'535;

// One way through the proxy: frames made and not yet handed to the sender, and all frames made.
struct Way {
    RawEnd& from;
    RawEnd& to;
    std::string staged;
    std::string frames;
};

std::string MakeFrame(FuzzedDataProvider& input) {
    const auto channel = input.ConsumeIntegral<std::uint8_t>();
    const auto seq = input.ConsumeIntegral<std::uint16_t>();
    const auto length = input.ConsumeIntegralInRange<std::size_t>(0, MaxFrameData);
    // A few data bytes from the input, then a pattern: large frames need no large inputs.
    std::string data = input.ConsumeBytesAsString(std::min<std::size_t>(length, 16));
    for (std::size_t i = data.size(); i < length; ++i) {
        data += static_cast<char>(i * 131 + (i >> 8));
    }
    // "*", channel, sequence number, data length (bytes 5-6, big-endian), data
    return std::string(1, '*') + static_cast<char>(channel) + static_cast<char>(seq >> 8) +
           static_cast<char>(seq & 0xFF) + static_cast<char>(length >> 8) + static_cast<char>(length & 0xFF) + data;
}

// What arrived is the frames sent, each kept but for its sequence number, and those numbered one after another.
void CheckRenumbered(const std::string& sent, const std::string& arrived) {
    Check(arrived.size() == sent.size());
    std::int32_t last = -1;
    for (std::size_t at = 0; at < sent.size();) {
        const std::size_t size =
            6 + static_cast<std::uint8_t>(sent[at + 4]) * 256u + static_cast<std::uint8_t>(sent[at + 5]);
        Check(arrived.compare(at, 2, sent, at, 2) == 0);
        Check(arrived.compare(at + 4, size - 4, sent, at + 4, size - 4) == 0);
        const std::int32_t seq =
            static_cast<std::uint8_t>(arrived[at + 2]) * 256 + static_cast<std::uint8_t>(arrived[at + 3]);
        Check(last < 0 || seq == (last + 1) % 65536);
        last = seq;
        at += size;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::LoopbackProxy proxy(true);
    proxy.owner.lastToServer = -1;
    proxy.owner.lastToClient = -1;
    RawEnd client(proxy.ConnectClient());
    if (!client.Open()) {
        return 0;
    }
    RawEnd server;
    const auto move = [&] { return proxy.Move(client, server); };
    // version 4, CONNECT, the server's port 5190 and address, empty user id
    client.unsent = std::string("\x04\x01", 2) + proxy.ServerDest() + std::string(1, '\0');
    proxy.RunUntil([&] { return server.Open() && client.received.size() >= 8; }, move);
    Check(client.received == std::string("\x00\x5A", 2) + proxy.ServerDest());
    client.received.clear();

    FuzzedDataProvider input(data, size);
    Way up{client, server, {}, {}};
    Way down{server, client, {}, {}};
    // Bounded: every round takes at least one byte of input or ends the loop.
    while (input.remaining_bytes() > 0) {
        Way& way = input.ConsumeBool() ? up : down;
        if (input.ConsumeBool()) {
            const std::string frame = MakeFrame(input);
            way.staged += frame;
            way.frames += frame;
        } else {
            const auto length = input.ConsumeIntegralInRange<std::size_t>(1, 70'000);
            way.from.unsent += way.staged.substr(0, length);
            way.staged.erase(0, length);
            proxy.Turn(move);
        }
    }
    for (Way* way : {&up, &down}) {
        way->from.unsent += way->staged;
        way->staged.clear();
    }
    proxy.RunUntil(
        [&] { return server.received.size() >= up.frames.size() && client.received.size() >= down.frames.size(); },
        move);
    CheckRenumbered(up.frames, server.received);
    CheckRenumbered(down.frames, client.received);

    // Either side closing closes the other, after what it had sent.
    RawEnd& closing = size % 2 == 0 ? client : server;
    RawEnd& other = &closing == &client ? server : client;
    const std::size_t before = other.received.size();
    closing.Close();
    proxy.RunUntil([&] { return other.ended; }, move);
    Check(other.received.size() == before);
    return 0;
}
