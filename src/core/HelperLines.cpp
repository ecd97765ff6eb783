/*
 * Feed keeps the unfinished line in partial_ and queues each finished line in ready_, and Next
 * hands them out in arrival order. discarding_ carries a dropped line across reads until its LF
 * arrives.
 */
#include "core/HelperLines.h"

namespace kestrelite {

void LineSplitter::Feed(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t lf = bytes.find('\n');
        const std::string_view piece = bytes.substr(0, lf);
        if (!discarding_) {
            // The size is checked before appending, so partial_ never exceeds MaxHelperLine, and a
            // line of exactly MaxHelperLine bytes is still kept.
            if (partial_.size() + piece.size() > MaxHelperLine) {
                // Too long to be a line: drop what is held and the rest up to the next LF.
                partial_.clear();
                partial_.shrink_to_fit();
                discarding_ = true;
                ++dropped_;
            } else {
                partial_.append(piece);
            }
        }
        if (lf == std::string_view::npos) {
            return;
        }
        if (!discarding_) {
            // partial_ is cleared after the move, because a moved-from string need not be empty.
            ready_.push_back(std::move(partial_));
        }
        partial_.clear();
        discarding_ = false;
        bytes.remove_prefix(lf + 1);
    }
}

std::optional<std::string> LineSplitter::Next() {
    if (ready_.empty()) {
        return std::nullopt;
    }
    std::string line = std::move(ready_.front());
    ready_.pop_front();
    return line;
}

} // namespace kestrelite
