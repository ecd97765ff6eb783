#pragma once
// An owner of the proxy control that sends everything on like the main object does and checks, as it goes,
// what a fuzz target can tell about each frame and each renumbering.
#include <cstdint>
#include <string>

#include "FuzzFolder.h"
#include "proxy/Ots.h"
#include "proxy/OtsOwner.h"

namespace kestrelite::fuzz {

class RelayOwner : public OtsOwner {
public:
    void AIMIn(std::int16_t Index, Bytes& data) override {
        CheckFrame(data);
        ots->ServerToAIM(Index, data);
        CheckSequence(data, lastToClient);
    }
    void AIMOut(std::int16_t Index, Bytes& data) override {
        CheckFrame(data);
        ots->AIMToServer(Index, data);
        CheckSequence(data, lastToServer);
    }
    void DataIn(std::int16_t Index, std::uint16_t, Bytes& data) override { ots->SendSock(0, Index, data); }
    void DataOut(std::int16_t Index, std::uint16_t, Bytes& data) override { ots->SendSock(1, Index, data); }
    void SocketEvent(std::int16_t, std::string& Description) override { lastEvent = Description; }
    // A close comes right after one of the three texts that report it, once.
    void ConnectionClosed(std::int16_t) override {
        Check(lastEvent == "Local Socket Closed" || lastEvent == "Remote Socket Closed" ||
              lastEvent == "Connection was unexpectedly closed.");
        lastEvent.clear();
    }

    Ots* ots = nullptr;
    // The last status text, until a close has followed it.
    std::string lastEvent;
    // The sequence number of the last frame sent each way, -1 before the first.
    std::int32_t lastToServer = -1;
    std::int32_t lastToClient = -1;

private:
    // A frame handed out is whole: "*", channel, sequence, and as many data bytes as bytes 5-6 say.
    static void CheckFrame(const Bytes& data) {
        Check(data.size() >= 6 && data[0] == '*');
        const auto length =
            static_cast<std::size_t>(static_cast<std::uint8_t>(data[4]) * 256 + static_cast<std::uint8_t>(data[5]));
        Check(data.size() == 6 + length);
    }

    // Frames sent one way are numbered one after another, wrapping after 65535.
    static void CheckSequence(const Bytes& sent, std::int32_t& last) {
        const std::int32_t seq = static_cast<std::uint8_t>(sent[2]) * 256 + static_cast<std::uint8_t>(sent[3]);
        Check(last < 0 || seq == (last + 1) % 65536);
        last = seq;
    }
};

} // namespace kestrelite::fuzz
