/*
 * Pulls clock speeds and a board name out of /proc/cpuinfo text: the speed after a model name's
 * "@", a block's "cpu MHz" figure, and the machine-wide "Model" or "Hardware" line. Both speed
 * readers accept only a whole decimal through DecimalOf and round it to whole MHz with llround.
 */
#include "platform/sysinfo/ProcessorFacts.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <system_error>

namespace kestrelite {
namespace {

// A decimal number such as "2.40" or "2096.000", the whole text; no value for anything else.
std::optional<double> DecimalOf(std::string_view text) {
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // Rejects empty text, trailing characters such as a unit, negatives, NaN (the comparison
    // fails) and anything over 1e9, so scaling by 1000 and rounding stay well inside uint64.
    if (text.empty() || error != std::errc{} || end != text.data() + text.size() || !(value >= 0) || value > 1e9) {
        return std::nullopt;
    }
    return value;
}

bool EndsWithNoCase(std::string_view text, std::string_view suffix) {
    if (text.size() < suffix.size()) {
        return false;
    }
    const std::string_view tail = text.substr(text.size() - suffix.size());
    for (std::size_t i = 0; i < suffix.size(); ++i) {
        const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
        if (lower(tail[i]) != lower(suffix[i])) {
            return false;
        }
    }
    return true;
}

} // namespace

std::optional<std::uint64_t> ModelNameMegahertz(std::string_view modelName) {
    // The last "@" is used, so a name holding several takes the speed after the final one.
    const std::size_t at = modelName.rfind('@');
    if (at == std::string_view::npos) {
        return std::nullopt;
    }
    std::string_view speed = modelName.substr(at + 1);
    // Drops leading blanks (all of them when nothing else follows), then keeps only the first
    // word: " 1.60GHz extra" becomes "1.60GHz".
    speed.remove_prefix(std::min(speed.size(), speed.find_first_not_of(' ')));
    speed = speed.substr(0, speed.find(' '));
    double perUnit = 0;
    if (EndsWithNoCase(speed, "GHz")) {
        perUnit = 1000;
    } else if (EndsWithNoCase(speed, "MHz")) {
        perUnit = 1;
    } else {
        return std::nullopt;
    }
    // Cutting the three-letter unit leaves the number; "@ GHz" leaves empty text, which DecimalOf
    // rejects. Example: "1.60GHz" gives 1.60 × 1000 = 1600.
    const std::optional<double> number = DecimalOf(speed.substr(0, speed.size() - 3));
    if (!number) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(std::llround(*number * perUnit));
}

std::optional<std::uint64_t> CpuinfoMegahertz(const std::map<std::string, std::string>& block) {
    const auto found = block.find("cpu MHz");
    if (found == block.end()) {
        return std::nullopt;
    }
    const std::optional<double> mhz = DecimalOf(found->second);
    if (!mhz) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(std::llround(*mhz));
}

std::optional<std::string> CpuinfoMachineName(const std::vector<std::map<std::string, std::string>>& blocks) {
    // Key order is the outer loop, so a "Model" line in any block wins over a "Hardware" line in
    // an earlier one; blocks with "processor" belong to one CPU and are skipped.
    for (const char* key : {"Model", "Hardware"}) {
        for (const auto& block : blocks) {
            if (block.count("processor") != 0) {
                continue;
            }
            const auto found = block.find(key);
            if (found != block.end() && !found->second.empty()) {
                return found->second;
            }
        }
    }
    return std::nullopt;
}

} // namespace kestrelite
