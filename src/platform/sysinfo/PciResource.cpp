#include "platform/sysinfo/PciResource.h"

#include <algorithm>
#include <charconv>
#include <system_error>

namespace kestrelite {
namespace {

// Lines past the six base address registers are the expansion ROM and the virtual functions' regions, which
// are not memory of the card itself.
constexpr int BaseAddressRegisters = 6;

// The kernel's IORESOURCE_MEM flag.
constexpr std::uint64_t MemoryRegionFlag = 0x200;

// One "0x"-prefixed hexadecimal field and the blanks before it; no value when there is none.
std::optional<std::uint64_t> NextHexField(std::string_view& line) {
    line.remove_prefix(std::min(line.size(), line.find_first_not_of(" \t")));
    if (line.size() < 3 || line[0] != '0' || (line[1] != 'x' && line[1] != 'X')) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    const char* begin = line.data() + 2;
    const auto [end, error] = std::from_chars(begin, line.data() + line.size(), value, 16);
    if (error != std::errc{} || end == begin) {
        return std::nullopt;
    }
    line.remove_prefix(static_cast<std::size_t>(end - line.data()));
    return value;
}

} // namespace

std::optional<std::uint64_t> LargestPciMemoryRegion(std::string_view resource) {
    std::optional<std::uint64_t> largest;
    for (int bar = 0; bar < BaseAddressRegisters && !resource.empty(); ++bar) {
        const std::size_t lineEnd = resource.find('\n');
        std::string_view line = resource.substr(0, lineEnd);
        resource.remove_prefix(lineEnd == std::string_view::npos ? resource.size() : lineEnd + 1);

        const std::optional<std::uint64_t> start = NextHexField(line);
        const std::optional<std::uint64_t> end = NextHexField(line);
        const std::optional<std::uint64_t> flags = NextHexField(line);
        if (!start || !end || !flags || (*flags & MemoryRegionFlag) == 0 || *start == 0 || *end < *start) {
            continue;
        }
        const std::uint64_t size = *end - *start + 1; // start is not 0, so this cannot wrap
        if (!largest || size > *largest) {
            largest = size;
        }
    }
    return largest;
}

} // namespace kestrelite
