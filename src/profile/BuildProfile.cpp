#include "profile/BuildProfile.h"

#include "core/Utf8.h"
#include "profile/CounterText.h"
#include "profile/Decorations.h"
#include "profile/TextReplace.h"
#include "profile/TokenText.h"
#include "profile/Tokens.h"

namespace kestrelite {
namespace {

// The longest reference a value can get: "&#1114111;".
constexpr std::size_t LongestReference = 10;

// Where a text cut to at most limit bytes ends without splitting a UTF-8 character of the template or a
// numeric character reference ("&#233;") of an inserted value.
std::size_t ProfileCut(std::string_view text, std::size_t limit) {
    if (text.size() <= limit) {
        return text.size();
    }
    // Here cut <= limit < text.size(); an ASCII byte is a character of its own, and the common case.
    std::size_t cut = 0;
    for (std::size_t next = 0;
         (next = cut + (static_cast<unsigned char>(text[cut]) < 0x80 ? 1 : Utf8CharAt(text, cut).length)) <= limit;) {
        cut = next;
    }
    // The last "&#" that begins before the cut (the byte after the cut included, for a cut between "&" and "#").
    const std::size_t ampersand = text.substr(0, cut + 1).rfind("&#");
    if (ampersand != std::string_view::npos && ampersand < cut && cut - ampersand < LongestReference) {
        const std::size_t end = text.find_first_not_of("0123456789", ampersand + 2);
        if (end != std::string_view::npos && end >= cut && end > ampersand + 2 && text[end] == ';') {
            return ampersand;
        }
    }
    return cut;
}

} // namespace

std::string BuildProfile(std::string_view Template, const ProfileInputs& inputs) {
    std::string text(Template);
    // Only the upper-case wrapper tags go; the opening body tag stays for the link colour.
    RemoveAll(text, "</BODY>");
    RemoveAll(text, "</HTML>");
    RemoveAll(text, "<HTML>");

    // The quote goes in before the decorations and the other tokens, so tokens inside it are replaced too.
    // Every inserted value goes out in ASCII (the request declares "us-ascii"); the template's own bytes pass
    // as the client sent them.
    const auto value = [&inputs](LiveValue which) { return AsciiWithReferences(ValueOf(inputs.values, which)); };
    ReplaceAll(text, "%rq", value(LiveValue::CurrentQuote));

    const Settings& settings = inputs.settings;
    if (settings.ColorLinks == 1) {
        text = ApplyLinkColor(text, settings.LinkColor);
    }
    if (settings.Advertise == 1) {
        text = AppendAdvert(text);
    }
    if (settings.CenterProfile == 1) {
        text = CenterText(text);
    }
    if (settings.RebuildHtml == 1) {
        text = CleanHtml(text);
    }

    // One pass per token, in this order: a value holding a later token has it replaced, an earlier one not.
    TokenText tokens(std::move(text));
    tokens.Replace("%ws", value(LiveValue::PlayerStatus));
    if (settings.ReadID3 == 1) {
        tokens.Replace("%wt", value(LiveValue::Id3Title));
    }
    tokens.Replace("%wt", value(LiveValue::SongTitle));
    for (const ValueToken& entry : PlayerTokens) {
        tokens.Replace(entry.token, value(entry.value));
    }
    for (const ValueToken& entry : SystemTokens) {
        tokens.Replace(entry.token, value(entry.value));
    }
    tokens.Replace("%amc", std::to_string(inputs.imCount));
    tokens.Replace("%av", value(LiveValue::MessengerVersion));
    if (tokens.Holds("%up")) {
        tokens.Replace("%up", AsciiWithReferences(inputs.uptime ? inputs.uptime() : std::string()));
    }
    text = tokens.Take();
    // Counter tokens are replaced case-sensitively, so "%C1" stays whatever the counters hold.
    if (text.find("%c") != std::string::npos) {
        text = ReplaceCounters(text, inputs.counters, inputs.now);
    }

    text.resize(ProfileCut(text, MaxProfileLength));
    RemoveAll(text, std::string_view("\0", 1));
    return text;
}

} // namespace kestrelite
