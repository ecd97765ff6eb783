/*
 * Checks the binary registry file format. ParseRegistryFile must give back the same map that
 * SerializeRegistryFile wrote, and any truncated or damaged input must read as an empty map, never
 * a partial one. Entries are keyed by RegistryLookupKey, which ignores case, while each entry
 * keeps its key path and value name as spelled when written.
 */
#include "platform/registry/RegistryFile.h"

#include <string>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

using namespace std::string_literals;

// Builds a one-entry map under the lookup key of key and name, with the entry holding the given
// spelling and value.
RegistryEntries OneEntry(const std::string& key, const std::string& name, RegistryValue value) {
    RegistryEntries entries;
    entries.emplace(RegistryLookupKey(key, name), RegistryEntry{key, name, std::move(value)});
    return entries;
}

TEST(RegistryFile, EveryTypeRoundTrips) {
    // Values round-trip byte for byte, including a trailing zero in text, every byte value in
    // binary data, and a type number the format does not name.
    const struct {
        const char* label;
        RegistryValue value;
    } cases[] = {
        {"text", {RegistryType::String, "C:\\Program Files\\Player"}},
        {"text with its zero byte", {RegistryType::String, "abc\0"s}},
        {"empty text", {RegistryType::String, ""}},
        {"expandable text", {RegistryType::ExpandString, "%HOME%\\x"}},
        {"binary with every byte", {RegistryType::Binary, "\x00\x01\x7F\x80\xFF"s}},
        {"32-bit number", {RegistryType::Number, "\x78\x56\x34\x12"s}},
        {"unknown type number", {static_cast<RegistryType>(0xDEADBEEF), "x"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        const RegistryEntries entries = OneEntry("Software\\Test", "Value", c.value);
        EXPECT_EQ(ParseRegistryFile(SerializeRegistryFile(entries)), entries);
    }
}

TEST(RegistryFile, LayoutIsBigEndianWithLengths) {
    // Every length and count is big-endian. The key "K" is written as the two bytes 0 1 and then
    // K, the empty value name as 0 0, and data "ab" with a four-byte length of 2. Two bytes of
    // data pass for a number type as written.
    const std::string expected = "KREG"s        // magic
                                 "\x01"s        // format version
                                 "\0\0\0\1"s    // one value
                                 "\0\1K"s       // key path
                                 "\0\0"s        // default value name
                                 "\0\0\0\4"s    // type REG_DWORD
                                 "\0\0\0\2ab"s; // data
    EXPECT_EQ(SerializeRegistryFile(OneEntry("K", "", {RegistryType::Number, "ab"})), expected);
    EXPECT_EQ(ParseRegistryFile(expected), OneEntry("K", "", {RegistryType::Number, "ab"}));
}

TEST(RegistryFile, ManyValuesKeepTheirSpelling) {
    RegistryEntries entries = OneEntry("Software\\A", "One", {RegistryType::String, "1"});
    entries.merge(OneEntry("Software\\B", "", {RegistryType::Binary, "2"}));
    const RegistryEntries read = ParseRegistryFile(SerializeRegistryFile(entries));
    ASSERT_EQ(read.size(), 2u);
    // The lookup uses another spelling, yet keyPath and valueName come back as first written.
    EXPECT_EQ(read.at(RegistryLookupKey("SOFTWARE\\a", "one")).keyPath, "Software\\A");
    EXPECT_EQ(read.at(RegistryLookupKey("SOFTWARE\\a", "one")).valueName, "One");
}

TEST(RegistryFile, EveryTruncationReadsAsEmpty) {
    RegistryEntries entries = OneEntry("Software\\A", "One", {RegistryType::String, "value"});
    entries.merge(OneEntry("Software\\B", "Two", {RegistryType::Number, "\1\0\0\0"s}));
    const std::string whole = SerializeRegistryFile(entries);
    // Every proper prefix, from empty to one byte short, must parse to nothing, so a file cut off
    // midway never yields some of its entries.
    for (std::size_t length = 0; length < whole.size(); ++length) {
        SCOPED_TRACE(length);
        EXPECT_TRUE(ParseRegistryFile(whole.substr(0, length)).empty());
    }
}

TEST(RegistryFile, DamagedFilesReadAsEmpty) {
    const std::string good = SerializeRegistryFile(OneEntry("K", "V", {RegistryType::String, "x"}));
    // Each case breaks one rule: the magic, the version, a trailing byte, a count higher than the
    // values present, a data length of 0xFFFFFFFF with only three bytes behind it, a key length
    // reaching past the end, and text that is no registry file at all.
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"wrong magic", "KREX" + good.substr(4)},
        {"unknown version", good.substr(0, 4) + "\x02" + good.substr(5)},
        {"a byte after the last value", good + "!"},
        {"count far above the values present", "KREG\x01\xFF\xFF\xFF\xFF"s + good.substr(9)},
        {"data length of 4 GiB - 1", "KREG\x01\0\0\0\1\0\1K\0\0\0\0\0\1\xFF\xFF\xFF\xFFxyz"s},
        {"key length past the end", "KREG\x01\0\0\0\1\xFF\xFFK"s},
        {"random text", "[Desktop Entry]\nName=x\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_TRUE(ParseRegistryFile(c.bytes).empty());
    }
}

TEST(RegistryFile, LookupIgnoresCase) {
    EXPECT_EQ(RegistryLookupKey("Software\\Winamp", "AppPath"), RegistryLookupKey("SOFTWARE\\winamp", "apppath"));
    // A key path and a longer one that starts with it stay distinct, even with an empty value
    // name.
    EXPECT_NE(RegistryLookupKey("Software\\Winamp", ""), RegistryLookupKey("Software\\Winamp2", ""));
}

} // namespace
} // namespace kestrelite
