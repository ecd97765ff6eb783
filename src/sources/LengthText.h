#pragma once

// The one formatter of song lengths, shared by the player probe and the MPEG duration.

#include <cstdint>
#include <string>

namespace kestrelite {

/// Seconds as minutes, ":" and two-digit seconds ("0:05", "1:15", "546:07"); minutes have no upper bound and
/// there is no hours part. A negative number of seconds gives empty text.
std::string LengthText(std::int64_t seconds);

} // namespace kestrelite
