/*
 * Splits seconds into minutes and a padded remainder: 65 gives 1 and 5, so "1:05".
 */
#include "sources/LengthText.h"

namespace kestrelite {

std::string LengthText(std::int64_t seconds) {
    if (seconds < 0) {
        return {};
    }
    const std::int64_t rest = seconds % 60;
    return std::to_string(seconds / 60) + (rest < 10 ? ":0" : ":") + std::to_string(rest);
}

} // namespace kestrelite
