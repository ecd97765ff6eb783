#include "profile/QuoteList.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string_view>
#include <system_error>
#include <vector>

#include "core/AsciiCase.h"
#include "core/Codepages.h"
#include "core/Numbers.h"
#include "core/Split.h"
#include "profile/QuoteFile.h"

namespace kestrelite {
namespace {

constexpr std::string_view CrLf = "\r\n";

// A quote list is UTF-8 when it is well-formed UTF-8; otherwise it was written on Windows, in Windows-1252.
// Quotes are held as UTF-8 from here on, so a rewrite stores the whole file as UTF-8.
std::string QuoteListText(std::string_view bytes) {
    return Utf8FromUtf8OrWindows1252(bytes);
}

// The file's content for a rewrite, as UTF-8: a missing file (or the missing target of a link) counts as empty,
// one that is there but cannot be read gives nothing, so that it is never overwritten.
std::optional<std::string> ContentToRewrite(const std::string& path) {
    FileRead read = ReadQuoteFile(path);
    switch (read.status) {
    case FileRead::Status::Read:
        return QuoteListText(read.content);
    case FileRead::Status::Missing:
    case FileRead::Status::DanglingLink:
        return std::string();
    case FileRead::Status::Unreadable:
        break;
    }
    return std::nullopt;
}

void DropTrailingCrLf(std::string& content) {
    if (content.ends_with(CrLf)) {
        content.resize(content.size() - CrLf.size());
    }
}

bool InList(const ListControl& list, std::int16_t position) {
    return position >= 0 && position < list.Count();
}

} // namespace

void ListQuoteFiles(ListControl& dropDown, const std::string& quotesFolder) {
    namespace fs = std::filesystem;
    dropDown.Clear();
    std::vector<std::string> names;
    std::error_code error;
    for (fs::directory_iterator it(quotesFolder, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        std::string name = it->path().filename().string();
        if (!name.starts_with('.') && it->is_regular_file(typeError)) {
            names.push_back(std::move(name));
        }
    }
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
        const std::string lowerA = LowerAscii(a);
        const std::string lowerB = LowerAscii(b);
        return lowerA != lowerB ? lowerA < lowerB : a < b;
    });
    for (const std::string& name : names) {
        dropDown.AddItem(name);
    }
}

std::vector<std::string> ReadQuotes(const std::string& quoteFilePath) {
    const std::string text = QuoteListText(ReadQuoteFile(quoteFilePath).content);
    std::vector<std::string> quotes;
    for (const std::string_view line : Split(text, "\r\n")) {
        if (!line.empty()) {
            quotes.emplace_back(line);
        }
    }
    return quotes;
}

void LoadQuotes(ListControl& list, const std::string& quoteFilePath) {
    for (const std::string& quote : ReadQuotes(quoteFilePath)) {
        list.AddItem(quote);
    }
}

bool AddQuote(ListControl& list, const std::string& quoteFilePath, const std::string& text) {
    std::optional<std::string> content = ContentToRewrite(quoteFilePath);
    if (!content) {
        return false;
    }
    content->append(CrLf).append(text).append(CrLf);
    if (!WriteQuoteFile(quoteFilePath, *content)) {
        return false;
    }
    list.AddItem(text);
    return true;
}

bool EditQuote(ListControl& list, const std::string& quoteFilePath, std::int16_t n, const std::string& text) {
    const std::optional<std::string> old = ContentToRewrite(quoteFilePath);
    if (!old) {
        return false;
    }
    std::string content;
    std::int32_t quote = 0; // wider than n, so a long file never wraps back onto it
    bool firstLine = true;
    for (const std::string_view line : Split(*old, "\r\n")) {
        if (!line.empty()) {
            const bool edited = quote == n;
            ++quote;
            if (edited && firstLine) {
                content.assign(text);
            } else {
                content.append(CrLf).append(edited ? std::string_view(text) : line);
            }
        }
        firstLine = false;
    }
    DropTrailingCrLf(content);
    content.append(CrLf);
    if (!WriteQuoteFile(quoteFilePath, content)) {
        return false;
    }
    if (InList(list, n)) {
        list.SetItem(n, text);
    }
    return true;
}

bool RemoveQuote(ListControl& list, const std::string& quoteFilePath) {
    const std::int16_t n = list.SelectedPosition();
    const std::optional<std::string> old = ContentToRewrite(quoteFilePath);
    if (!old) {
        return false;
    }
    std::string content;
    std::int32_t quote = 0; // wider than n, so a long file never wraps back onto it
    for (const std::string_view line : Split(*old, "\r\n")) {
        if (line.empty()) {
            continue;
        }
        if (quote != n) {
            content.append(line).append(CrLf);
        }
        ++quote;
    }
    DropTrailingCrLf(content);
    content.append(CrLf);
    if (!WriteQuoteFile(quoteFilePath, content)) {
        return false;
    }
    if (InList(list, n)) {
        list.RemoveItem(n);
    }
    return true;
}

} // namespace kestrelite
