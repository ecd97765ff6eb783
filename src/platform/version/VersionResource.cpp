#include "platform/version/VersionResource.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "core/ByteReader.h"

namespace kestrelite {
namespace {

struct Block {
    std::int64_t end;           // where the block and its children end
    std::u16string key;         // the key, without its terminating zero
    std::int64_t valueStart;    // first value byte
    std::int64_t valueBytes;    // value length in bytes, cut to the block
    std::int64_t childrenStart; // first child block
};

std::int64_t AlignedToFour(std::int64_t offset) {
    return (offset + 3) & ~std::int64_t{3};
}

// The block at start, inside [start, limit); no value when its header or key does not fit.
std::optional<Block> ReadBlock(std::string_view bytes, std::int64_t start, std::int64_t limit) {
    ByteReader header = ByteReader(bytes.substr(0, static_cast<std::size_t>(limit))).At(start);
    const std::uint16_t length = header.U16le();      // bytes 0-1: block length with children
    const std::uint16_t valueLength = header.U16le(); // bytes 2-3: value length
    const std::uint16_t type = header.U16le();        // bytes 4-5: 1 text (length in characters), 0 binary
    if (!header.Ok() || length < 6) {
        return std::nullopt;
    }
    Block block;
    block.end = std::min(start + std::int64_t{length}, limit);
    // bytes 6 on: the key in UTF-16, closed by a zero character that must lie inside the block
    ByteReader key = ByteReader(bytes.substr(0, static_cast<std::size_t>(block.end))).At(start + 6);
    for (;;) {
        const char16_t c = key.U16le();
        if (!key.Ok()) {
            return std::nullopt;
        }
        if (c == 0) {
            break;
        }
        block.key.push_back(c);
    }
    block.valueStart = std::min(AlignedToFour(key.Position()), block.end);
    block.valueBytes = std::min(std::int64_t{valueLength} * (type == 1 ? 2 : 1), block.end - block.valueStart);
    block.childrenStart = AlignedToFour(block.valueStart + block.valueBytes);
    return block;
}

bool SameKey(const std::u16string& key, std::string_view name) {
    const auto lower = [](std::uint32_t c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; };
    return key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), [&](char16_t a, char b) {
               return lower(a) == lower(static_cast<unsigned char>(b));
           });
}

void AppendUtf8(std::string& out, std::uint32_t code) {
    if (code < 0x80) {
        out.push_back(static_cast<char>(code));
    } else if (code < 0x800) {
        out.push_back(static_cast<char>(0xC0 | code >> 6));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else if (code < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | code >> 12));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | code >> 18));
        out.push_back(static_cast<char>(0x80 | (code >> 12 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code >> 6 & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (code & 0x3F)));
    }
}

} // namespace

std::optional<std::string> QueryVersionValue(std::string_view resource, std::string_view path) {
    std::vector<std::string_view> keys;
    while (!path.empty()) {
        const std::size_t slash = path.find('\\');
        if (slash != 0) {
            keys.push_back(path.substr(0, slash));
        }
        path.remove_prefix(slash == std::string_view::npos ? path.size() : slash + 1);
    }
    std::optional<Block> block = ReadBlock(resource, 0, static_cast<std::int64_t>(resource.size()));
    for (const std::string_view key : keys) {
        if (!block) {
            return std::nullopt;
        }
        std::optional<Block> found;
        // Each child is at least six bytes long, so the walk always moves on and ends at the parent's end.
        for (std::int64_t pos = block->childrenStart; pos < block->end;) {
            const std::optional<Block> child = ReadBlock(resource, pos, block->end);
            if (!child) {
                break;
            }
            if (SameKey(child->key, key)) {
                found = child;
                break;
            }
            pos = AlignedToFour(child->end);
        }
        block = found;
    }
    if (!block) {
        return std::nullopt;
    }
    return std::string(
        resource.substr(static_cast<std::size_t>(block->valueStart), static_cast<std::size_t>(block->valueBytes)));
}

std::string Utf16ToUtf8(std::string_view utf16) {
    std::string out;
    ByteReader reader(utf16);
    for (;;) {
        std::uint32_t code = reader.U16le();
        if (!reader.Ok() || code == 0) {
            break;
        }
        if (code >= 0xD800 && code <= 0xDBFF) {
            // A high surrogate joins the next character only when that is a low surrogate.
            ByteReader next = reader;
            const std::uint32_t low = next.U16le();
            if (next.Ok() && low >= 0xDC00 && low <= 0xDFFF) {
                code = 0x10000 + ((code - 0xD800) << 10) + (low - 0xDC00);
                reader = next;
            }
        }
        if (code >= 0xD800 && code <= 0xDFFF) {
            code = 0xFFFD;
        }
        AppendUtf8(out, code);
    }
    return out;
}

} // namespace kestrelite
