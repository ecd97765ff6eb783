/*
 * Checks that PlaylistEntry returns the line at a zero-based position among a playlist's lines,
 * counting only lines that do not start with '#' and splitting only at CR LF pairs. One table
 * covers extended playlists, missing or final line ends, empty lines, bare LF and lone CR, bytes
 * above 127, and positions out of range, which give an empty text.
 */
#include "sources/PlaylistEntry.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(PlaylistEntryTest, CountsNonCommentLinesSplitAtCrLf) {
    const std::string extended = "#EXTM3U\r\n"
                                 "#EXTINF:187,A - One\r\n"
                                 "C:\\Music\\one.mp3\r\n"
                                 "#EXTINF:200,B - Two\r\n"
                                 "C:\\Music\\two.mp3\r\n"
                                 "#EXTINF:213,C - Three\r\n"
                                 "C:\\Music\\three.mp3\r\n";
    const std::string noFinalLineEnd = "/music/a.mp3\r\n/music/b.mp3";
    const std::string withEmptyLine = "/music/a.mp3\r\n\r\n/music/c.mp3";
    const std::string bareLineFeeds = "/music/a.mp3\n/music/b.mp3\r\n/music/c.mp3";
    const std::string highBytes = "/music/caf\xe9.mp3\r\n";

    struct Case {
        std::string name;
        std::string playlist;
        std::int64_t position;
        std::string entry;
    };
    // Position 3 in the extended playlist is the empty text after the last CR LF, so a final line
    // end adds one countable line; negative and very large positions give an empty text, as
    // positions past the end do.
    const std::vector<Case> cases = {
        {"extended, first", extended, 0, "C:\\Music\\one.mp3"},
        {"extended, position 2 is the third path", extended, 2, "C:\\Music\\three.mp3"},
        {"final line end makes an empty last entry", extended, 3, ""},
        {"past the last entry", extended, 4, ""},
        {"position -1", extended, -1, ""},
        {"large position", extended, 1LL << 40, ""},
        {"no final line end", noFinalLineEnd, 1, "/music/b.mp3"},
        {"an empty line counts", withEmptyLine, 2, "/music/c.mp3"},
        {"the empty line itself", withEmptyLine, 1, ""},
        {"a bare LF does not split", bareLineFeeds, 0, "/music/a.mp3\n/music/b.mp3"},
        {"after the bare LF line", bareLineFeeds, 1, "/music/c.mp3"},
        {"bytes kept as they are", highBytes, 0, "/music/caf\xe9.mp3"},
        {"empty file", "", 0, ""},
        {"comments only", "#EXTM3U\r\n#x", 0, ""},
        {"lone CR at the end stays in the line", "/a.mp3\r", 0, "/a.mp3\r"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PlaylistEntry(c.playlist, c.position), c.entry);
    }
}

} // namespace
} // namespace kestrelite
