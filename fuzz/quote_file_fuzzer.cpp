// The quote-file operations on a file holding the fuzzer's bytes: load, draw, add, edit and remove. After a
// change, the list shown and the file read again agree.
#include <cstddef>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzFolder.h"
#include "profile/ListControl.h"
#include "profile/QuoteList.h"

using namespace kestrelite;
using kestrelite::fuzz::Check;

namespace {

class MemoryList : public ListControl {
public:
    void AddItem(const std::string& text) override { items.push_back(text); }
    void SetItem(std::int16_t position, const std::string& text) override { items.at(position) = text; }
    void RemoveItem(std::int16_t position) override { items.erase(items.begin() + position); }
    std::int16_t SelectedPosition() const override { return selected; }
    void Clear() override { items.clear(); }
    std::int16_t Count() const override { return static_cast<std::int16_t>(items.size()); }
    std::vector<std::string> items;
    std::int16_t selected = -1;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int operation = input.ConsumeIntegralInRange(0, 2);
    const auto n = input.ConsumeIntegralInRange<std::int16_t>(-2, 40);
    const std::string text = input.ConsumeRandomLengthString(64);
    const std::string path = fuzz::Folder().Write("quotes.txt", input.ConsumeRemainingBytesAsString()).string();

    MemoryList list;
    LoadQuotes(list, path);
    std::mt19937 generator(7);
    const std::string drawn = RandomQuote(path, generator);
    Check(drawn.empty() == list.items.empty());

    list.selected = n;
    bool changed = false;
    switch (operation) {
    case 0:
        changed = AddQuote(list, path, text);
        break;
    case 1:
        changed = EditQuote(list, path, n, text);
        break;
    default:
        changed = RemoveQuote(list, path);
        break;
    }
    Check(changed);
    // A quote is one line: an empty text or one holding CR LF cannot come back as the same single quote.
    if (!text.empty() && text.find("\r\n") == std::string::npos) {
        MemoryList again;
        LoadQuotes(again, path);
        Check(again.items == list.items);
    }
    return 0;
}
