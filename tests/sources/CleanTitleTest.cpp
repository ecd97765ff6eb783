#include "sources/CleanTitle.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(CleanTitleTest, DropsThePlaylistNumberAndThePlayerName) {
    struct Case {
        std::string caption;
        std::string title;
    };
    const std::vector<Case> cases = {
        {"12. Artist - Song - Winamp", "Artist - Song"},
        {"Artist - Song - Winamp", "Artist - Song"},
        {"1. A-ha - Take On Me - Winamp", "A-ha - Take On Me"},
        {"3. Mr. Big - Song - Winamp", "Mr. Big - Song"},
        {"1. Foo - 1. Bar - Winamp", "Foo - Bar"},
        {"Winamp 2.91", "Winamp 2.91"},
        {"", ""},
        {"No dash and no dot", "No dash and no dot"},
        // Only " -" followed by the last piece goes; a dash without a blank before it stays.
        {"1. Song-Winamp", "Song-Winamp"},
        // A caption ending in a dash: the last piece is empty, so every " -" goes.
        {"1. A - B -", "A B"},
        // The number before the first dot goes wherever it stands with its dot and blank.
        {"7. Seven 7. Nation - Winamp", "Seven Nation"},
        // Case matters: only "A. " is the number.
        {"A. b a. c", "b a. c"},
        // Any text before the first dot counts as the number.
        {"Song. Other - Winamp", "Other"},
        // The player numbers a song with a number whose "N. " the song does not hold, so it comes back whole.
        {"2. Track 11. Live - Winamp", "Track 11. Live"},
        {"2. Symphony No. 1. Allegro - Winamp", "Symphony No. 1. Allegro"},
        {"2. 01. Intro.mp3 - Winamp", "01. Intro.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.caption);
        EXPECT_EQ(CleanTitle(c.caption), c.title);
    }
}

} // namespace
} // namespace kestrelite
