#include "profile/QuoteFile.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "platform/files/WholeFile.h"

namespace kestrelite {
namespace {

// A quote list is a few kilobytes; anything far larger is not one and is not loaded into memory.
constexpr std::size_t MaxQuoteFileSize = 16u * 1024u * 1024u;

} // namespace

FileRead ReadQuoteFile(const std::string& path) {
    std::error_code error;
    if (std::filesystem::status(path, error).type() == std::filesystem::file_type::not_found) {
        return {FileRead::Status::Missing, {}};
    }
    std::optional<std::string> content = ReadWholeFile(path, MaxQuoteFileSize);
    if (!content) {
        return {FileRead::Status::Unreadable, {}};
    }
    return {FileRead::Status::Read, std::move(*content)};
}

bool WriteQuoteFile(const std::string& path, std::string_view content) {
    return WriteWholeFile(path, content);
}

} // namespace kestrelite
