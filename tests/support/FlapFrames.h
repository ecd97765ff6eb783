#pragma once

// Builders for the FLAP frames that the proxy and profile tests feed in, and a reader of their sequence numbers.
// Written with plain string operations, so no test builds its input with the byte routines it may be testing.

#include <chrono>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace kestrelite::test {

/// Two bytes, big-endian; throws for a number that does not fit, so a test cannot build a wrong frame silently.
inline std::string BigEndianWord(std::size_t value) {
    if (value > 0xFFFF) {
        throw std::length_error("more than two bytes can hold");
    }
    return {static_cast<char>(value >> 8), static_cast<char>(value & 0xFF)};
}

/// A FLAP frame: '*', the channel, the sequence number, the data length, then the data.
inline std::string FlapFrame(char channel, std::uint16_t seq, std::string_view data) {
    return std::string{'*', channel} + BigEndianWord(seq) + BigEndianWord(data.size()) + std::string(data);
}

/// The sequence number of a frame (bytes 3-4 of its header).
inline std::uint16_t FlapSequence(std::string_view frame) {
    if (frame.size() < 4) {
        throw std::length_error("no FLAP header");
    }
    return static_cast<std::uint16_t>(static_cast<std::uint8_t>(frame[2]) * 256 + static_cast<std::uint8_t>(frame[3]));
}

/// A TLV of any type up to 0xFFFF: type and value length, then the value.
inline std::string Tlv(std::size_t type, std::string_view value) {
    return BigEndianWord(type) + BigEndianWord(value.size()) + std::string(value);
}

/// A SNAC of the given family and subtype (flags 0, request id 7) with its data.
inline std::string Snac(std::uint16_t family, std::uint16_t subtype, std::string_view data) {
    return BigEndianWord(family) + BigEndianWord(subtype) + std::string{0, 0, 0, 0, 0, 7} + std::string(data);
}

/// The cookie a server hands over with the next service's address (TLV 6).
inline const std::string ServiceCookie = Tlv(6, std::string(64, '\xC5'));

/// The MD5 login's answer (SNAC 17,03): the screen name, the next service's tlv5 in TLV 5, the cookie.
inline std::string LoginAnswer(std::string_view tlv5) {
    return FlapFrame(2, 0x0F00, Snac(0x17, 0x03, Tlv(1, "user") + Tlv(5, tlv5) + ServiceCookie));
}

/// The older login's answer: a channel-4 frame with the screen name, TLV 5 and the cookie.
inline std::string SignOffAnswer(std::string_view tlv5) {
    return FlapFrame(4, 0x0F01, Tlv(1, "user") + Tlv(5, tlv5) + ServiceCookie);
}

/// A service redirect (SNAC 01,05): the service's family 0x0E in TLV 0x0D, TLV 5, the cookie.
inline std::string RedirectAnswer(std::string_view tlv5) {
    return FlapFrame(2, 0x0F02, Snac(0x01, 0x05, Tlv(0x0D, std::string{0, 0x0E}) + Tlv(5, tlv5) + ServiceCookie));
}

/// The 31-byte encoding that the messenger client puts in its TLV 1.
inline const std::string ClientEncoding = "text/x-aolrtf; charset=us-ascii";

/// A channel-2 FLAP frame carrying SNAC family 2, subtype 4 (set user info) and the given TLVs. familyHigh is
/// the family's high byte, to build a frame of another family that only looks alike.
inline std::string SetInfoFrame(std::string_view tlvs, std::uint16_t seq = 0x1234, unsigned char familyHigh = 0) {
    const std::string snac = std::string{static_cast<char>(familyHigh), 2, 0, 4, 0, 0, 0, 0, 0, 0} + std::string(tlvs);
    return FlapFrame(2, seq, snac);
}

/// The usual client request: TLV 1 with the 31-byte encoding, then TLV 2 with the profile, then extra TLVs.
inline std::string ProfileFrame(std::string_view profile, std::string_view after = {}, std::uint16_t seq = 0x1234) {
    return SetInfoFrame(Tlv(1, ClientEncoding) + Tlv(2, profile) + std::string(after), seq);
}

/// The program's own rewritten request for a profile text, behind a FLAP header with the given sequence number.
inline std::string ExpectedRequest(std::uint16_t seq, std::string_view text) {
    return SetInfoFrame(Tlv(1, "text/x-aolrtf; charset=\"us-ascii\"") + Tlv(2, text), seq);
}

/// The profile text of a rewritten request (TLV 2 right after the 33-byte TLV 1), or nullopt.
inline std::optional<std::string> ProfileOf(std::string_view frame) {
    const std::size_t at = 6 + 10 + 4 + 33;
    if (frame.size() < at + 4) {
        return std::nullopt;
    }
    const std::size_t size = static_cast<std::uint8_t>(frame[at + 2]) * 256u + static_cast<std::uint8_t>(frame[at + 3]);
    return std::string(frame.substr(at + 4, size));
}

/// Reads frames with readFrame (which waits at most the milliseconds it is given and returns an optional frame)
/// until one carries the expected profile; a test failure, and false, when none does within timeoutMs.
template <typename ReadFrame> bool ReceiveProfileWith(ReadFrame readFrame, const std::string& expected, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::string last;
    for (auto left = timeoutMs; left > 0; left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                                      deadline - std::chrono::steady_clock::now())
                                                                      .count())) {
        const auto frame = readFrame(left);
        if (!frame) {
            break;
        }
        last = ProfileOf(*frame).value_or("(not a profile)");
        if (last == expected) {
            return true;
        }
    }
    ADD_FAILURE() << "expected \"" << expected << "\", last seen \"" << last << "\"";
    return false;
}

} // namespace kestrelite::test
