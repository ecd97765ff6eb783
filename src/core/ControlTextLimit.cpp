/*
 * Measures profile text by its escaped size, the size it takes inside a settext line, and turns
 * too large a size into a message for the user that names both numbers.
 */
#include "core/ControlTextLimit.h"

#include "core/LineFields.h"

namespace kestrelite {

std::optional<std::string> ControlTextTooLong(std::string_view text) {
    const std::size_t size = EscapeField(text).size();
    // Text whose escaped size is exactly MaxControlTextBytes still fits; one byte more gives the
    // message.
    if (size <= MaxControlTextBytes) {
        return std::nullopt;
    }
    return "The profile text is too long for the messenger and was not written: it takes " + std::to_string(size) +
           " bytes, and at most " + std::to_string(MaxControlTextBytes) +
           " bytes (about 1 MiB) can be written, each line break, tab and backslash counting twice.";
}

} // namespace kestrelite
