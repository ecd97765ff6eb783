#pragma once

// Turning a captured profile template into the text that goes to the server.

#include <string>
#include <string_view>

#include "profile/ProfileInputs.h"

namespace kestrelite {

/// The template with its outer HTML tags removed, "%rq" replaced, the switched-on decorations applied, then
/// every other token replaced by its value in a fixed order (so tokens inside earlier values are replaced
/// too), cut to 1024 characters and freed of NUL characters. Token replacement is case-sensitive.
std::string BuildProfile(std::string_view Template, const ProfileInputs& inputs);

} // namespace kestrelite
