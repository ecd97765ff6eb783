/*
 * Finds a device's name by scanning pci.ids text line by line. Vendor lines at the margin decide
 * whether the current vendor matches, and one-tab device lines under a matching vendor are checked
 * against the device id. The scan gives up at the first vendor line after the matching one, since
 * that vendor's devices all lie between.
 */
#include "platform/sysinfo/PciIds.h"

#include <charconv>

namespace kestrelite {
namespace {

// A line that opens with four hexadecimal digits and two blanks: its id and its name.
std::optional<std::pair<std::uint32_t, std::string_view>> IdLine(std::string_view line) {
    if (line.size() < 7 || line.substr(4, 2) != "  ") {
        return std::nullopt;
    }
    std::uint32_t id = 0;
    // Only the four digits are parsed, so "1234  Example" gives 0x1234 and the name "Example".
    const auto [end, error] = std::from_chars(line.data(), line.data() + 4, id, 16);
    if (error != std::errc{} || end != line.data() + 4) {
        return std::nullopt;
    }
    std::string_view name = line.substr(6);
    // Trailing carriage returns from CRLF files and trailing blanks are trimmed from the name.
    while (!name.empty() && (name.back() == '\r' || name.back() == ' ')) {
        name.remove_suffix(1);
    }
    return std::make_pair(id, name);
}

} // namespace

std::optional<std::string> PciDeviceName(std::string_view database, std::uint32_t vendor, std::uint32_t device) {
    std::string_view vendorName;
    bool inVendor = false;
    while (!database.empty()) {
        const std::size_t end = database.find('\n');
        const std::string_view line = database.substr(0, end);
        database.remove_prefix(end == std::string_view::npos ? database.size() : end + 1);
        if (line.empty() || line.front() == '#') {
            continue;
        }
        // Vendor lines start at the margin, their devices after one tab, subsystems after two.
        if (line.front() != '\t') {
            if (inVendor) {
                return std::nullopt;
            }
            const auto parsed = IdLine(line);
            inVendor = parsed && parsed->first == vendor;
            if (inVendor) {
                vendorName = parsed->second;
            }
            continue;
        }
        // Lines with a second tab are subsystems and are skipped.
        if (!inVendor || line.size() < 2 || line[1] == '\t') {
            continue;
        }
        const auto parsed = IdLine(line.substr(1));
        if (parsed && parsed->first == device) {
            return std::string(vendorName) + " " + std::string(parsed->second);
        }
    }
    return std::nullopt;
}

} // namespace kestrelite
