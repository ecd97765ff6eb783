// The SOCKS4 handshake and the raw relay of the proxy control on the native sockets, over real loopback
// connections. The client's request (always to a loopback destination of this process: to the server, or to a
// port that refuses), its user id and the bytes on both sides come from the fuzzer, cut into writes at points it
// chooses. Within a bounded number of event-loop turns: a granted connection carries every byte each way, in
// order; a refused one gets the rejection and is closed; a user id that is too long closes the client.
#include <cstddef>
#include <cstdint>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzFolder.h"
#include "LoopbackProxy.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;
using kestrelite::fuzz::RawEnd;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static fuzz::LoopbackProxy proxy(false);
    FuzzedDataProvider input(data, size);
    const bool refused = input.ConsumeIntegralInRange(0, 7) == 0;
    const bool clientCloses = input.ConsumeBool();
    const std::string dest = refused ? proxy.RefusedDest() : proxy.ServerDest();
    const std::string userId = input.ConsumeRandomLengthString(300);
    const std::size_t userIdEnd = std::min(userId.find('\0'), userId.size());
    const bool tooLong = userIdEnd > static_cast<std::size_t>(Ots::MaxUserIdLength);

    RawEnd client(proxy.ConnectClient());
    if (!client.Open()) {
        return 0;
    }
    RawEnd server;
    const auto move = [&] { return proxy.Move(client, server); };
    // version 4, CONNECT, destination port and address, user id and its closing zero: the bytes of the user id
    // after a zero it holds, and every byte sent later, are the client's data.
    std::string staged = std::string("\x04\x01", 2) + dest + userId + std::string(1, '\0');
    std::string clientData = staged.substr(8 + userIdEnd + 1);
    std::string serverData;
    std::string serverStaged;
    // Bounded: every round takes at least one byte of input or ends the loop.
    while (input.remaining_bytes() > 0) {
        switch (input.ConsumeIntegralInRange(0, 2)) {
        case 0: {
            const std::string more = input.ConsumeRandomLengthString(4096);
            staged += more;
            clientData += more;
            break;
        }
        case 1: {
            const std::string more = input.ConsumeRandomLengthString(4096);
            serverStaged += more;
            serverData += more;
            break;
        }
        default: {
            const auto length = input.ConsumeIntegralInRange<std::size_t>(1, 5000);
            client.unsent += staged.substr(0, length);
            staged.erase(0, length);
            if (server.Open()) {
                server.unsent += serverStaged.substr(0, length);
                serverStaged.erase(0, length);
            }
            proxy.Turn(move);
        }
        }
    }
    client.unsent += staged;
    if (tooLong || refused) {
        proxy.RunUntil([&] { return client.ended; }, move);
        // byte 1: reply version 0; byte 2: 0x5B, refused; bytes 3-8: as asked
        Check(client.received == (tooLong ? std::string() : std::string("\x00\x5B", 2) + dest));
        Check(!server.Open());
        return 0;
    }
    // The server's bytes go out once it is there; they follow the grant.
    proxy.RunUntil(
        [&] {
            if (server.Open()) {
                server.unsent += serverStaged;
                serverStaged.clear();
            }
            return server.Open() && serverStaged.empty() && server.received.size() >= clientData.size() &&
                   client.received.size() >= 8 + serverData.size();
        },
        move);
    Check(server.received == clientData);
    Check(client.received == std::string("\x00\x5A", 2) + dest + serverData);

    // Either side closing closes the other, after what it had sent.
    RawEnd& closing = clientCloses ? client : server;
    RawEnd& other = clientCloses ? server : client;
    const std::size_t before = other.received.size();
    closing.Close();
    proxy.RunUntil([&] { return other.ended; }, move);
    Check(other.received.size() == before);
    return 0;
}
