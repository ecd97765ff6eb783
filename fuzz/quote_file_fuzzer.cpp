// The quote-file operations on a file holding the fuzzer's bytes: load, draw, add, edit and remove. The file may
// hold any bytes (a file that is not UTF-8 is read as Windows-1252); the quote added or edited is UTF-8 text, as
// the quote editor hands it over. After a change the file is UTF-8, and the list shown and the file read again
// agree.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include <fuzzer/FuzzedDataProvider.h>

#include "FuzzFolder.h"
#include "profile/ListControl.h"
#include "profile/QuoteCache.h"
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

// The byte length of the well-formed UTF-8 character that begins bytes, or 0 when none begins there. Written out
// here from the table of well-formed byte sequences in the Unicode standard rather than taken from the program,
// so that it also judges the program's own reading.
std::size_t WellFormedLength(std::string_view bytes) {
    const auto byte = [&bytes](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const unsigned char lead = byte(0);
    if (lead < 0x80) {
        return 1;
    }
    std::size_t length = 0;
    unsigned char low = 0x80; // the range of the second byte; the later ones are always 80..BF
    unsigned char high = 0xBF;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3;
        low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
        high = lead == 0xED ? 0x9F : 0xBF; // no surrogate
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4;
        low = lead == 0xF0 ? 0x90 : 0x80;  // no overlong form
        high = lead == 0xF4 ? 0x8F : 0xBF; // nothing above U+10FFFF
    } else {
        return 0;
    }
    if (bytes.size() < length || byte(1) < low || byte(1) > high) {
        return 0;
    }
    for (std::size_t k = 2; k < length; ++k) {
        if (byte(k) < 0x80 || byte(k) > 0xBF) {
            return 0;
        }
    }
    return length;
}

bool IsWellFormedUtf8(std::string_view bytes) {
    while (!bytes.empty()) {
        const std::size_t length = WellFormedLength(bytes);
        if (length == 0) {
            return false;
        }
        bytes.remove_prefix(length);
    }
    return true;
}

// The fuzzer's bytes as a quote typed into the editor: every well-formed UTF-8 character is kept, every byte that
// does not begin one is dropped.
std::string TypedQuote(std::string_view bytes) {
    std::string text;
    while (!bytes.empty()) {
        const std::size_t length = WellFormedLength(bytes);
        text.append(bytes.substr(0, length));
        bytes.remove_prefix(std::max<std::size_t>(length, 1));
    }
    return text;
}

std::string FileBytes(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

bool Holds(const std::vector<std::string>& items, const std::string& item) {
    return std::find(items.begin(), items.end(), item) != items.end();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const int operation = input.ConsumeIntegralInRange(0, 2);
    const auto n = input.ConsumeIntegralInRange<std::int16_t>(-2, 40);
    const std::string text = TypedQuote(input.ConsumeRandomLengthString(64));
    const std::string path = fuzz::Folder().Write("quotes.txt", input.ConsumeRemainingBytesAsString()).string();

    MemoryList list;
    LoadQuotes(list, path);
    QuoteCache quotes;
    quotes.Load(path);
    std::mt19937 generator(7);
    const std::string drawn = quotes.Draw(generator);
    Check(drawn.empty() ? list.items.empty() : Holds(list.items, drawn));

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
    // Every rewrite stores the file as UTF-8, whatever it held before.
    Check(IsWellFormedUtf8(FileBytes(path)));
    // A quote is one line: an empty text or one holding CR LF cannot come back as the same single quote. A
    // removal takes no text, so it always has to come back as the list shows it.
    const bool oneLine = !text.empty() && text.find("\r\n") == std::string::npos;
    if (operation == 2 || oneLine) {
        MemoryList again;
        LoadQuotes(again, path);
        Check(again.items == list.items);
    }
    return 0;
}
