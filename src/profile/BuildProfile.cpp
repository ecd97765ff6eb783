#include "profile/BuildProfile.h"

#include "profile/CounterText.h"
#include "profile/Decorations.h"
#include "profile/TextReplace.h"
#include "profile/Tokens.h"

namespace kestrelite {
namespace {

void ReplaceByValue(std::string& text, std::string_view token, const ProfileInputs& inputs, LiveValue which) {
    ReplaceAll(text, token, ValueOf(inputs.values, which));
}

} // namespace

std::string BuildProfile(std::string_view Template, const ProfileInputs& inputs) {
    std::string text(Template);
    // Only the upper-case wrapper tags go; the opening body tag stays for the link colour.
    RemoveAll(text, "</BODY>");
    RemoveAll(text, "</HTML>");
    RemoveAll(text, "<HTML>");

    // The quote goes in before the decorations and the other tokens, so tokens inside it are replaced too.
    ReplaceByValue(text, "%rq", inputs, LiveValue::CurrentQuote);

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

    ReplaceByValue(text, "%ws", inputs, LiveValue::PlayerStatus);
    if (settings.ReadID3 == 1) {
        ReplaceByValue(text, "%wt", inputs, LiveValue::Id3Title);
    }
    ReplaceByValue(text, "%wt", inputs, LiveValue::SongTitle);
    for (const ValueToken& entry : PlayerTokens) {
        ReplaceByValue(text, entry.token, inputs, entry.value);
    }
    for (const ValueToken& entry : SystemTokens) {
        ReplaceByValue(text, entry.token, inputs, entry.value);
    }
    ReplaceAll(text, "%amc", std::to_string(inputs.imCount));
    ReplaceByValue(text, "%av", inputs, LiveValue::MessengerVersion);
    if (text.find("%up") != std::string::npos) {
        ReplaceAll(text, "%up", inputs.uptime ? inputs.uptime() : std::string());
    }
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
