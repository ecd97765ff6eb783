/*
 * Folds A to Z byte by byte, for copies and comparisons.
 */
#include "core/AsciiCase.h"

#include <algorithm>

namespace kestrelite {

std::string LowerAscii(std::string_view text) {
    std::string lower(text);
    for (char& c : lower) {
        c = LowerAscii(c);
    }
    return lower;
}

bool SameIgnoringAsciiCase(std::string_view a, std::string_view b) {
    // The four-iterator std::equal checks lengths first, so texts of different lengths are never
    // equal.
    return std::equal(a.begin(), a.end(), b.begin(), b.end(),
                      [](char x, char y) { return LowerAscii(x) == LowerAscii(y); });
}

} // namespace kestrelite
