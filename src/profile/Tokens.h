#pragma once

// The tokens whose values come straight from a live value, in the order in which BuildProfile replaces them.

#include <array>
#include <cstddef>
#include <string_view>

#include "core/LiveValues.h"

namespace kestrelite {

struct ValueToken {
    std::string_view token;
    LiveValue value;
};

/// The player tokens after the title, replaced after "%ws" and "%wt".
inline constexpr std::array<ValueToken, 5> PlayerTokens{{
    {"%wl", LiveValue::SongLength},
    {"%wg", LiveValue::Id3Genre},
    {"%war", LiveValue::Id3Artist},
    {"%wal", LiveValue::Id3Album},
    {"%wc", LiveValue::Id3Comment},
}};

/// The system tokens, replaced after the player tokens.
inline constexpr std::array<ValueToken, 10> SystemTokens{{
    {"%sfm", LiveValue::FreeMemory},
    {"%stm", LiveValue::TotalMemory},
    {"%sum", LiveValue::UsedMemory},
    {"%sos", LiveValue::OsName},
    {"%ssp", LiveValue::ServicePack},
    {"%scs", LiveValue::CpuSpeed},
    {"%sms", LiveValue::CpuMaxSpeed},
    {"%scm", LiveValue::CpuModel},
    {"%svm", LiveValue::VideoMemory},
    {"%svn", LiveValue::VideoName},
}};

/// The profile's length limit, in characters.
inline constexpr std::size_t MaxProfileLength = 1024;

} // namespace kestrelite
