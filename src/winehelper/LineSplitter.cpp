#include "winehelper/LineSplitter.h"

#include "winehelper/LineProtocol.h"

namespace kestrelite::winehelper {

std::vector<std::string> LineSplitter::Feed(std::string_view bytes) {
    std::vector<std::string> lines;
    while (!bytes.empty()) {
        const std::size_t end = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, end);
        if (!overlong_ && partial_.size() + piece.size() > MaxLineBytes) {
            overlong_ = true;
            partial_.clear();
        }
        if (!overlong_) {
            partial_ += piece;
        }
        if (end == std::string_view::npos) {
            break;
        }
        if (!overlong_) {
            lines.push_back(std::move(partial_));
        }
        partial_.clear();
        overlong_ = false;
        bytes.remove_prefix(end + 1);
    }
    return lines;
}

} // namespace kestrelite::winehelper
