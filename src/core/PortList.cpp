/*
 * ParsePortList walks the text item by item and lets ParsePort judge each item. PortListText
 * writes a list in the form the parser reads back.
 */
#include "core/PortList.h"

#include <algorithm>

#include "core/Numbers.h"

namespace kestrelite {

std::optional<std::vector<std::uint16_t>> ParsePortList(std::string_view text) {
    constexpr std::string_view Separators = ", \t";
    std::vector<std::uint16_t> ports;
    while (true) {
        const std::size_t start = text.find_first_not_of(Separators);
        if (start == std::string_view::npos) {
            return ports;
        }
        text.remove_prefix(start);
        // find_first_of gives npos for the last item, and min turns that into the item's end.
        const std::size_t end = std::min(text.find_first_of(Separators), text.size());
        const std::optional<std::uint16_t> port = ParsePort(text.substr(0, end));
        if (!port) {
            return std::nullopt;
        }
        // A linear search keeps a repeated port in its first place: "80 81 80" gives 80, 81.
        if (std::find(ports.begin(), ports.end(), *port) == ports.end()) {
            ports.push_back(*port);
        }
        text.remove_prefix(end);
    }
}

std::string PortListText(const std::vector<std::uint16_t>& ports) {
    std::string text;
    for (const std::uint16_t port : ports) {
        if (!text.empty()) {
            text += ", ";
        }
        text += std::to_string(port);
    }
    return text;
}

} // namespace kestrelite
