#pragma once

// Cuts a byte stream into LF-ended lines, however the reads split or join them. Plain C++.

#include <string>
#include <string_view>
#include <vector>

namespace kestrelite::winehelper {

class LineSplitter {
public:
    /// Adds the bytes of one read; returns the lines they complete, without their LF. A line longer than
    /// MaxLineBytes is dropped whole, up to and including its LF.
    std::vector<std::string> Feed(std::string_view bytes);

private:
    std::string partial_;
    bool overlong_ = false; // the line being read went past the limit: its rest is skipped
};

} // namespace kestrelite::winehelper
