#pragma once

// The profile state of one proxied connection.

#include <cstdint>
#include <string>

namespace kestrelite {

struct ProfileSlot {
    std::string Template;          // the profile text of the last captured request, tokens and all
    std::int16_t PlayerFlag = 0;   // 1: Template holds a player token ("%w")
    std::int16_t ImCountFlag = 0;  // 1: Template holds "%amc"
    std::int16_t MemoryFlag = 0;   // 1: Template holds "%sfm", "%stm" or "%sum"
    std::int16_t CpuSpeedFlag = 0; // 1: Template holds "%scs"
    std::int16_t Resend = 0;       // 1: the profile shows changing values and is re-sent on every refresh
    std::int16_t SockIndex = 0;    // the proxy's connection number; 0 means the slot is free
    std::string Tail;              // the request's TLVs other than 1 and 2, from the last request that had any
    std::uint64_t Connection = 0;  // the proxy's id of the connection that sent Template; re-sends go to it only
    std::int16_t Waiting = 0;      // 1: the captured request waits for the player; nothing is re-sent before it

    bool operator==(const ProfileSlot&) const = default;
};

} // namespace kestrelite
