/*
 * Reads and writes the store's binary file. Parsing runs a Cursor over the bytes: once any read
 * runs past the end, the cursor stays failed, so a damaged file anywhere gives an empty map.
 * Entries are keyed by their ASCII-folded key path and value name, so entries that differ only in
 * case collapse into one. Serializing writes the header after the body, so the count covers only
 * the entries that were actually written.
 */
#include "platform/registry/RegistryFile.h"

#include <cstdint>
#include <limits>

namespace kestrelite {
namespace {

constexpr std::string_view Magic = "KREG";
constexpr char FormatVersion = 1;

// A big-endian reader over the file's bytes that fails, and stays failed, at the first read past the end.
class Cursor {
public:
    explicit Cursor(std::string_view bytes) : bytes_(bytes) {}

    // Reads width bytes, high byte first. For example, the bytes 00 00 01 02 with width 4 give
    // 0x0102, which is 258. A short read gives 0 and sets the failed state.
    std::uint32_t Number(int width) {
        if (!Has(width)) {
            return 0;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < width; ++i) {
            value = value << 8 | static_cast<unsigned char>(bytes_[static_cast<std::size_t>(pos_ + i)]);
        }
        pos_ += width;
        return value;
    }

    std::string_view Take(std::int64_t count) {
        if (!Has(count)) {
            return {};
        }
        const std::string_view part = bytes_.substr(static_cast<std::size_t>(pos_), static_cast<std::size_t>(count));
        pos_ += count;
        return part;
    }

    bool Failed() const { return failed_; }
    bool AtEnd() const { return pos_ == Size(); }

private:
    std::int64_t Size() const { return static_cast<std::int64_t>(bytes_.size()); }

    // failed_ never clears, so every read after the first overrun also fails and returns 0 or an
    // empty view.
    bool Has(std::int64_t need) {
        if (failed_ || Size() - pos_ < need) {
            failed_ = true;
        }
        return !failed_;
    }

    std::string_view bytes_;
    std::int64_t pos_ = 0;
    bool failed_ = false;
};

// Writes the low width bytes of value, high byte first. For example, 0x0102 with width 2 gives the
// bytes 01 02.
void PutNumber(std::string& out, std::uint32_t value, int width) {
    for (int shift = (width - 1) * 8; shift >= 0; shift -= 8) {
        out.push_back(static_cast<char>(value >> shift & 0xFF));
    }
}

// Only 'A' to 'Z' are changed; other bytes, including those above 127, stay as they are.
std::string Folded(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    return folded;
}

} // namespace

std::pair<std::string, std::string> RegistryLookupKey(std::string_view keyPath, std::string_view valueName) {
    return {Folded(keyPath), Folded(valueName)};
}

RegistryEntries ParseRegistryFile(std::string_view bytes) {
    Cursor in(bytes);
    // bytes 1-5: magic and version
    if (in.Take(4) != Magic || in.Take(1) != std::string_view(&FormatVersion, 1)) {
        return {};
    }
    // bytes 6-9: the count only bounds the loop; each value is still checked against the bytes that exist
    const std::uint32_t count = in.Number(4);
    RegistryEntries entries;
    for (std::uint32_t i = 0; i < count && !in.Failed(); ++i) {
        RegistryEntry entry;
        // Each length is read just before its bytes. If the length read fails, it is 0, and the
        // Take that follows fails too because the failed state sticks.
        entry.keyPath = std::string(in.Take(in.Number(2)));
        entry.valueName = std::string(in.Take(in.Number(2)));
        entry.value.type = static_cast<RegistryType>(in.Number(4));
        entry.value.data = std::string(in.Take(in.Number(4)));
        if (in.Failed()) {
            return {};
        }
        auto key = RegistryLookupKey(entry.keyPath, entry.valueName);
        // When two entries differ only in case, the later one in the file replaces the earlier
        // one.
        entries.insert_or_assign(std::move(key), std::move(entry));
    }
    // A short file fails here, and so does a file with bytes after the last counted value; both
    // read as empty.
    if (in.Failed() || !in.AtEnd()) {
        return {};
    }
    return entries;
}

std::string SerializeRegistryFile(const RegistryEntries& entries) {
    constexpr std::size_t MaxName = std::numeric_limits<std::uint16_t>::max();
    constexpr std::size_t MaxData = std::numeric_limits<std::uint32_t>::max();
    std::string body;
    std::uint32_t count = 0;
    for (const auto& [key, entry] : entries) {
        // Lengths over the field widths would be cut short by the casts, so these entries are
        // skipped entirely and are not counted.
        if (entry.keyPath.size() > MaxName || entry.valueName.size() > MaxName || entry.value.data.size() > MaxData) {
            continue;
        }
        PutNumber(body, static_cast<std::uint32_t>(entry.keyPath.size()), 2);
        body += entry.keyPath;
        PutNumber(body, static_cast<std::uint32_t>(entry.valueName.size()), 2);
        body += entry.valueName;
        PutNumber(body, static_cast<std::uint32_t>(entry.value.type), 4);
        PutNumber(body, static_cast<std::uint32_t>(entry.value.data.size()), 4);
        body += entry.value.data;
        ++count;
    }
    // The count is known only after the loop, so the header is built last and put in front of the
    // body.
    std::string out(Magic);
    out.push_back(FormatVersion);
    PutNumber(out, count, 4);
    return out + body;
}

} // namespace kestrelite
