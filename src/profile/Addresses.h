#pragma once

// The program's web addresses.

#include <string_view>

namespace kestrelite {

/// Where the advert link that a profile may carry points; ends in a slash.
inline constexpr std::string_view AdvertAddress = "https://kestrelite.github.io/";

/// The program's home page, opened from the options dialog.
inline constexpr std::string_view SiteAddress = "https://kestrelite.github.io/";

} // namespace kestrelite
