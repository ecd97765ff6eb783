#pragma once

// Quote list files: one quote per non-empty line, lines separated by CR LF. Every operation works on the
// file path given at the moment of the call. A file is read as UTF-8 when it is well-formed UTF-8, else as
// Windows-1252; quotes are handed out and taken in as UTF-8, and every rewrite stores the file as UTF-8.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/QuoteListName.h"
#include "profile/ListControl.h"

namespace kestrelite {

/// Empties dropDown and fills it with the names of the regular, non-hidden files in quotesFolder, sorted by
/// name. A missing folder leaves it empty.
void ListQuoteFiles(ListControl& dropDown, const std::string& quotesFolder);

/// The file's quotes, in file order; none when the file is missing or unreadable.
std::vector<std::string> ReadQuotes(const std::string& quoteFilePath);

/// Adds the file's quotes, in file order, at the end of list (which is not emptied first). A missing or
/// unreadable file adds nothing.
void LoadQuotes(ListControl& list, const std::string& quoteFilePath);

/// Appends CR LF, text and CR LF to the file (creating it when missing) and then adds text to list. Returns
/// false, changing neither, when the file exists but cannot be read or when it cannot be written.
bool AddQuote(ListControl& list, const std::string& quoteFilePath, const std::string& text);

/// Replaces the n-th quote (from 0) in the file and then in list; the file is rewritten without empty lines
/// except a first one when the quote edited is not on the first line. Returns false, changing neither, when
/// the file exists but cannot be read, or cannot be written.
bool EditQuote(ListControl& list, const std::string& quoteFilePath, std::int16_t n, const std::string& text);

/// Removes the quote at list's selected position from the file and then from list; with nothing selected the
/// file is only rewritten without its empty lines. Returns false, changing neither, when the file exists but
/// cannot be read, or cannot be written.
bool RemoveQuote(ListControl& list, const std::string& quoteFilePath);

} // namespace kestrelite
