#pragma once
// An owner of the proxy control that sends everything on like the main object does and checks, as it goes,
// what a fuzz target can tell about each frame and each renumbering.
#include <cstdint>
#include <map>
#include <string>

#include "FuzzFolder.h"
#include "proxy/Ots.h"
#include "proxy/OtsOwner.h"

namespace kestrelite::fuzz {

class RelayOwner : public OtsOwner {
public:
    void AIMIn(std::int16_t Index, Bytes& data) override {
        NoteConnection(Index);
        CheckFrame(data);
        ots->ServerToAIM(Index, data);
        CheckSequence(data, lastToClient);
    }
    void AIMOut(std::int16_t Index, Bytes& data) override {
        NoteConnection(Index);
        CheckFrame(data);
        ots->AIMToServer(Index, data);
        CheckSequence(data, lastToServer);
    }
    void DataIn(std::int16_t Index, std::uint16_t, Bytes& data) override {
        NoteConnection(Index);
        ots->SendSock(0, Index, data);
    }
    void DataOut(std::int16_t Index, std::uint16_t, Bytes& data) override {
        NoteConnection(Index);
        ots->SendSock(1, Index, data);
    }
    void SocketEvent(std::int16_t Index, std::string&) override { NoteConnection(Index); }
    // A close ends a connection that was seen, once: the slot carries none afterwards, and a second close
    // before the slot's next connection finds nothing noted. (Every connection in the fuzz targets raises
    // some event before it can end: its request, its bytes or the text that reports its end.)
    void ConnectionClosed(std::int16_t Index) override {
        const auto seen = connections.find(Index);
        Check(seen != connections.end());
        Check(ots->Connection(Index) != seen->second);
        connections.erase(seen);
    }

    Ots* ots = nullptr;
    // The connection each slot carried at its last event, until its close.
    std::map<std::int16_t, std::uint64_t> connections;
    // The sequence number of the last frame sent each way, -1 before the first.
    std::int32_t lastToServer = -1;
    std::int32_t lastToClient = -1;

private:
    void NoteConnection(std::int16_t Index) {
        if (const std::uint64_t connection = ots->Connection(Index); connection != 0) {
            connections[Index] = connection;
        }
    }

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
