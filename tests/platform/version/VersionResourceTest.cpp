/*
 * Exercises the version-resource reader in two layers. QueryVersionValue walks an in-memory
 * version resource by a backslash path, and Utf16ToUtf8 turns its UTF-16LE string values into
 * UTF-8. ReadVersionResource digs the same resource out of PE32 and PE32+ files built by
 * test::PeFile. Both the resource and the file are also cut short and randomly mutated, to check
 * that reads stay within the bytes given.
 */
#include "platform/version/PeVersionResource.h"
#include "platform/version/VersionResource.h"

#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "support/PeBuilder.h"
#include "support/TemporaryFolder.h"

namespace kestrelite {
namespace {

using namespace std::string_literals;

// One string table keyed 040904B0 holding three values, plus two language/code-page pairs that end
// up in the Translation value.
const std::string Resource = test::VersionInfo(
    "040904B0", {{"CompanyName", "Example Corp"}, {"ProductVersion", "5.9.3702"}, {"FileVersion", "5, 9, 3702"}},
    {{0x0409, 0x04B0}, {0x0407, 0x04E4}});

class PeFolder : public ::testing::Test {
protected:
    // Every call writes under the same file name inside the fixture's temporary folder and returns
    // that path.
    std::filesystem::path Write(const std::string& bytes) { return folder_.Write("messenger.exe", bytes); }

    test::TemporaryFolder folder_;
};

TEST(VersionResource, ValuesByPath) {
    EXPECT_EQ(Utf16ToUtf8(*QueryVersionValue(Resource, "\\StringFileInfo\\040904B0\\ProductVersion")), "5.9.3702");
    // Each part of the path matches without regard to case.
    EXPECT_EQ(Utf16ToUtf8(*QueryVersionValue(Resource, "\\stringfileinfo\\040904b0\\PRODUCTVERSION")), "5.9.3702");
    EXPECT_EQ(Utf16ToUtf8(*QueryVersionValue(Resource, "\\StringFileInfo\\040904B0\\CompanyName")), "Example Corp");
    // Translation holds each pair from Resource as two little-endian 16-bit words: 0x0409 becomes
    // 09 04, 0x04B0 becomes B0 04, and so on for the second pair.
    EXPECT_EQ(*QueryVersionValue(Resource, "\\VarFileInfo\\Translation"), "\x09\x04\xB0\x04\x07\x04\xE4\x04"s);
    EXPECT_EQ(QueryVersionValue(Resource, "\\")->substr(0, 4), "\xBD\x04\xEF\xFE"s);
    EXPECT_FALSE(QueryVersionValue(Resource, "\\StringFileInfo\\040904B0\\Missing").has_value());
    // A language block that is absent gives no value, even though the key exists in another block.
    EXPECT_FALSE(QueryVersionValue(Resource, "\\StringFileInfo\\04070000\\ProductVersion").has_value());
    EXPECT_FALSE(QueryVersionValue("", "\\").has_value());
}

TEST(VersionResource, EveryTruncationIsSafe) {
    // Tries every prefix of the resource. Whenever a value is still found it must be a leading
    // part of 5.9.3702, so a cut may shorten a value but never yield bytes from outside the
    // prefix.
    for (std::size_t length = 0; length < Resource.size(); ++length) {
        SCOPED_TRACE(length);
        const std::string cut = Resource.substr(0, length);
        // The block lengths still claim the whole resource: every read must stop at the cut.
        const auto value = QueryVersionValue(cut, "\\StringFileInfo\\040904B0\\ProductVersion");
        if (value) {
            EXPECT_EQ(Utf16ToUtf8(*value), std::string("5.9.3702").substr(0, Utf16ToUtf8(*value).size()));
        }
    }
}

TEST(VersionResource, Utf16Conversion) {
    EXPECT_EQ(Utf16ToUtf8("A\0\xE9\0\xAC\x20\0\0B\0"s), "A\xC3\xA9\xE2\x82\xAC"); // up to the zero
    EXPECT_EQ(Utf16ToUtf8("\x3D\xD8\x00\xDE"s), "\xF0\x9F\x98\x80");              // surrogate pair
    EXPECT_EQ(Utf16ToUtf8("\x3D\xD8Z\0"s), "\xEF\xBF\xBDZ");                      // unpaired
    EXPECT_EQ(Utf16ToUtf8("A\0B"s), "A");                                         // odd byte dropped
}

TEST_F(PeFolder, VersionResourceOfPe32AndPe32Plus) {
    const struct {
        const char* label;
        test::PeOptions options;
    } cases[] = {
        {"PE32", {}},
        {"PE32+", {true, true, 0x3000}},
        {"version as the only type", {false, false, 0x1000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        // For each layout the bytes read back must equal Resource exactly.
        EXPECT_EQ(ReadVersionResource(Write(test::PeFile(Resource, c.options))), Resource);
    }
}

TEST_F(PeFolder, FilesWithoutAVersionResource) {
    const std::string pe = test::PeFile(Resource);
    std::string noVersionType = pe;
    // The version type entry's id (16) becomes 17 (RT_DLGINCLUDE).
    const std::size_t typeEntry = pe.find(std::string("\x10\0\0\0", 4), 0x400);
    noVersionType[typeEntry] = '\x11';
    std::string notPe = pe;
    // The case below calls this byte change losing the PE signature. The optional-header case
    // writes 24 bytes further on, past the 4-byte signature and the 20-byte file header.
    notPe[0x80] = 'X';
    std::string romImage = pe;
    romImage[0x80 + 24] = '\x07'; // optional header magic 0x107
    const struct {
        const char* label;
        std::string bytes;
    } cases[] = {
        {"no version type", noVersionType}, {"no PE signature", notPe}, {"unknown optional header", romImage},
        {"text file", "MZ is not enough"},  {"empty file", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_FALSE(ReadVersionResource(Write(c.bytes)).has_value());
    }
    // A path that does not exist gives no value rather than an error.
    EXPECT_FALSE(ReadVersionResource(folder_.Path() / "missing.exe").has_value());
}

TEST_F(PeFolder, TruncatedAndMutatedFilesNeverReadPastTheirEnd) {
    const std::string pe = test::PeFile(Resource);
    // Cuts the file every 7 bytes; a resource found in a cut file must be a prefix of the real
    // one.
    for (std::size_t length = 0; length < pe.size(); length += 7) {
        SCOPED_TRACE(length);
        const auto resource = ReadVersionResource(Write(pe.substr(0, length)));
        if (resource) {
            EXPECT_EQ(*resource, Resource.substr(0, resource->size()));
        }
    }
    std::uint32_t seed = 7;
    for (int round = 0; round < 400; ++round) {
        std::string bytes = pe;
        for (int change = 0; change < 2; ++change) {
            // A fixed-seed linear congruential step, so the 400 rounds mutate the same bytes on
            // every run.
            seed = seed * 1664525u + 1013904223u;
            // The headers and the resource tree: where offsets and counts live.
            const std::size_t at = (seed >> 8) % 2 == 0 ? 0x3C + (seed >> 9) % 0x200 : 0x400 + (seed >> 9) % 0x60;
            bytes[at] = static_cast<char>(seed >> 24);
        }
        const auto resource = ReadVersionResource(Write(bytes));
        if (resource) {
            // A mutated file may yield a wrong resource, so only its size is checked: it cannot
            // exceed the file's own size.
            EXPECT_LE(resource->size(), bytes.size());
        }
    }
}

} // namespace
} // namespace kestrelite
