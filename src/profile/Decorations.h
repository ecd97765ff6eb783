#pragma once

// The four optional HTML decorations of a profile, applied in this order by BuildProfile.

#include <cstdint>
#include <string>
#include <string_view>

namespace kestrelite {

/// Adds link="#RRGGBB" (LinkColor is 0x00BBGGRR) right after the first "<body " (any case), the blank
/// standing on both sides of the attribute. Returns the text unchanged when it has no "<body ".
std::string ApplyLinkColor(std::string_view text, std::int32_t LinkColor);

/// The text followed by the advert link to AdvertAddress.
std::string AppendAdvert(std::string_view text);

/// "<center>" followed by the text; no closing tag.
std::string CenterText(std::string_view text);

/// Shortens the HTML: drops CR LF pairs, BACK attributes that repeat the body colour, "</font>" and
/// "</FONT>", and font tags whose attributes repeat those of the last kept font tag.
std::string CleanHtml(std::string_view text);

} // namespace kestrelite
