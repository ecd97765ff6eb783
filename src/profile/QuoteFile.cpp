#include "profile/QuoteFile.h"

#include <cstddef>

namespace kestrelite {
namespace {

// A quote list is a few kilobytes; anything far larger is not one and is not loaded into memory.
constexpr std::size_t MaxQuoteFileSize = 16u * 1024u * 1024u;

} // namespace

FileRead ReadQuoteFile(const std::string& path) {
    return ReadWholeFile(path, MaxQuoteFileSize);
}

bool WriteQuoteFile(const std::string& path, std::string_view content) {
    return WriteWholeFile(path, content);
}

} // namespace kestrelite
