// The HTML decorations over any text: CleanHtml only ever removes, and the others add only their own markup.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "FuzzFolder.h"
#include "profile/Decorations.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::string cleaned = CleanHtml(text);
    Check(cleaned.size() <= text.size());
    // What is left keeps the order of the text: it is a subsequence of it.
    std::size_t at = 0;
    for (const char c : cleaned) {
        at = text.find(c, at);
        Check(at != std::string_view::npos);
        ++at;
    }
    const std::string linked = ApplyLinkColor(text, 0x00FF8000);
    Check(linked == text || linked.size() == text.size() + std::string_view(" link=\"#0080FF\"").size());
    Check(CenterText(text).size() == text.size() + 8);
    return 0;
}
