#include "profile/BuildProfile.h"

#include "profile/CounterText.h"
#include "profile/Decorations.h"
#include "profile/TextReplace.h"
#include "profile/TokenText.h"
#include "profile/Tokens.h"

namespace kestrelite {

std::string BuildProfile(std::string_view Template, const ProfileInputs& inputs) {
    std::string text(Template);
    // Only the upper-case wrapper tags go; the opening body tag stays for the link colour.
    RemoveAll(text, "</BODY>");
    RemoveAll(text, "</HTML>");
    RemoveAll(text, "<HTML>");

    // The quote goes in before the decorations and the other tokens, so tokens inside it are replaced too.
    const auto value = [&inputs](LiveValue which) -> const std::string& { return ValueOf(inputs.values, which); };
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
        tokens.Replace("%up", inputs.uptime ? inputs.uptime() : std::string());
    }
    text = tokens.Take();
    // Counter tokens are replaced case-sensitively, so "%C1" stays whatever the counters hold.
    if (text.find("%c") != std::string::npos) {
        text = ReplaceCounters(text, inputs.counters, inputs.now);
    }

    if (text.size() >= MaxProfileLength) {
        text.resize(MaxProfileLength);
    }
    RemoveAll(text, std::string_view("\0", 1));
    return text;
}

} // namespace kestrelite
