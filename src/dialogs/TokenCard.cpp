#include "dialogs/TokenCard.h"

namespace kestrelite {

std::string TokenCardText() {
    std::string text;
    for (const std::string_view line : TokenCardLines) {
        text.append(line).append("\r\n");
    }
    return text;
}

} // namespace kestrelite
