#pragma once

// The reference card of the profile tokens that the special characters window shows.

#include <array>
#include <functional>
#include <string>
#include <string_view>

namespace kestrelite {

/// The card's lines, in order.
inline constexpr std::array<std::string_view, 25> TokenCardLines = {
    "---Winamp---",
    "%ws = status(off/playing/stopped/paused)",
    "%wt = song title",
    "%wl = song length",
    "If set to read ID3 tags",
    "%wg = genre",
    "%war = artist",
    "%wal = album",
    "%wc = comment",
    "---System---",
    "%sfm = free memory",
    "%stm = total memory",
    "%sum = used memory",
    "%sos = operating system",
    "%ssp = service pack version",
    "%scs = cpu current speed",
    "%sms = cpu max speed",
    "%scm = cpu model",
    "%svm = video memory",
    "%svn = graphics card name",
    "%up = uptime",
    "---Aim---",
    "%amc = # of IMs open",
    "%av = aim version",
    "%rq = randomquote",
};

/// The card with each token's value now after its meaning ("%wt = song title: So What"), as valueOf gives it
/// for the token ("%wt"); the other lines as they are. Lines end with LF.
std::string TokenCardWithValues(const std::function<std::string(const std::string& token)>& valueOf);

} // namespace kestrelite
