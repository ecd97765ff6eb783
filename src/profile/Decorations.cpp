#include "profile/Decorations.h"

#include "profile/Addresses.h"
#include "profile/TextReplace.h"

namespace kestrelite {
namespace {

constexpr char HexDigits[] = "0123456789ABCDEF";

} // namespace

std::string ApplyLinkColor(std::string_view text, std::int32_t LinkColor) {
    const std::size_t body = FindNoCase(text, "<body ");
    if (body == std::string_view::npos) {
        return std::string(text);
    }
    // LinkColor is 0x00BBGGRR; HTML wants red, green, blue.
    const auto colour = static_cast<std::uint32_t>(LinkColor);
    std::string attribute = "link=\"#";
    for (const unsigned shift : {0u, 8u, 16u}) {
        const unsigned byte = (colour >> shift) & 0xFFu;
        attribute += HexDigits[byte >> 4];
        attribute += HexDigits[byte & 0xFu];
    }
    attribute += '"';
    // The blank after "<body" ends the left part and also starts the right part.
    const std::size_t blank = body + 5;
    std::string out;
    out.reserve(text.size() + 24);
    out.append(text.substr(0, blank + 1));
    out.append(attribute);
    out.append(text.substr(blank));
    return out;
}

std::string AppendAdvert(std::string_view text) {
    std::string out(text);
    out.append("<a href=\"").append(AdvertAddress).append("\">I'm Using Kestrelite</a>");
    return out;
}

std::string CenterText(std::string_view text) {
    return "<center>" + std::string(text);
}

std::string CleanHtml(std::string_view input) {
    std::string text(input);
    RemoveAll(text, "\r\n");

    // The body colour is taken as the 9 characters after "bgcolor=": a quoted "#RRGGBB".
    const std::size_t bgcolor = FindNoCase(text, "bgcolor=");
    const std::string colour = bgcolor == std::string::npos ? std::string() : text.substr(bgcolor + 8, 9);
    RemoveAll(text, "BACK=" + colour + " ");

    RemoveAll(text, "</font>");
    RemoveAll(text, "</FONT>");

    // Keep only the first of a run of font tags with the same attributes. After a removal the search goes
    // on one past the removed tag's start, so a tag that directly followed it is passed over and stays.
    std::string lastAttributes;
    std::size_t from = 0;
    while (true) {
        const std::size_t tag = FindNoCase(text, "<font ", from);
        if (tag == std::string::npos) {
            return text;
        }
        from = tag + 1;
        const std::size_t attributesStart = tag + 6;
        const std::size_t close = text.find('>', attributesStart);
        if (close == std::string::npos) {
            return text;
        }
        const std::string_view attributes(text.data() + attributesStart, close - attributesStart);
        if (lastAttributes.empty() || attributes != lastAttributes) {
            lastAttributes.assign(attributes);
        } else {
            text.erase(tag, close + 1 - tag);
        }
    }
}

} // namespace kestrelite
