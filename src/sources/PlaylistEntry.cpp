#include "sources/PlaylistEntry.h"

namespace kestrelite {

std::string PlaylistEntry(std::string_view playlist, std::int64_t position) {
    if (position < 0) {
        return {};
    }
    constexpr std::string_view LineEnd = "\r\n";
    std::int64_t counted = 0;
    std::size_t start = 0;
    while (true) {
        const std::size_t end = playlist.find(LineEnd, start);
        const std::string_view line =
            playlist.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        if (line.empty() || line.front() != '#') {
            if (counted == position) {
                return std::string(line);
            }
            ++counted;
        }
        if (end == std::string_view::npos) {
            return {};
        }
        start = end + LineEnd.size();
    }
}

} // namespace kestrelite
