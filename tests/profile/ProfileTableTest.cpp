/*
 * Checks ProfileTable on its own: how FindSlot hands out and reuses positions for proxy indexes,
 * how DropConnection and ReleaseSlot clear them, and how ScanTokens sets each slot's flags from a
 * template. ExpectInvariant recomputes the four Uses counters from every slot. Tests call it after
 * steps that change flags, so a counter that falls behind a rescan or a close shows at once.
 */
#include "profile/ProfileTable.h"

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

// The Uses... flags must each be 1 exactly when some slot has the matching slot flag at 1.
void ExpectInvariant(const ProfileTable& table) {
    // Every position counts, position 0 included: a counter must be 1 if any slot has the matching
    // flag at 1, and 0 otherwise.
    bool player = false, imCount = false, cpu = false, memory = false;
    for (std::int16_t position = 0; position < table.Count(); ++position) {
        const ProfileSlot& slot = table.Slot(position);
        player = player || slot.PlayerFlag == 1;
        imCount = imCount || slot.ImCountFlag == 1;
        cpu = cpu || slot.CpuSpeedFlag == 1;
        memory = memory || slot.MemoryFlag == 1;
    }
    EXPECT_EQ(table.Uses().UsesPlayer.load(), player ? 1 : 0);
    EXPECT_EQ(table.Uses().UsesImCount.load(), imCount ? 1 : 0);
    EXPECT_EQ(table.Uses().UsesCpuSpeed.load(), cpu ? 1 : 0);
    EXPECT_EQ(table.Uses().UsesMemory.load(), memory ? 1 : 0);
}

TEST(ProfileTable, StartsWithOneEmptySlotAtPositionZero) {
    // Position 0 exists from the start, so an empty table already has a Count of 1.
    const ProfileTable table;
    ASSERT_EQ(table.Count(), 1);
    EXPECT_EQ(table.Slot(0), ProfileSlot{});
    ExpectInvariant(table);
}

TEST(ProfileTable, SlotsAreHandedOutFromPositionOneAndReusedAfterAClose) {
    ProfileTable table;
    EXPECT_EQ(table.FindSlot(3), 1);
    EXPECT_EQ(table.FindSlot(5), 2);
    EXPECT_EQ(table.FindSlot(3), 1); // the same connection keeps its slot
    // The close clears position 1, and index 8 takes it, so the count stays at 3 and index 5 keeps
    // position 2.
    table.DropConnection(3);
    EXPECT_EQ(table.Slot(1), ProfileSlot{});
    EXPECT_EQ(table.FindSlot(8), 1);
    EXPECT_EQ(table.Count(), 3);
    EXPECT_EQ(table.Slot(2).SockIndex, 5);
}

TEST(ProfileTable, FullTableGrowsByOnePositionKeepingEverySlot) {
    ProfileTable table;
    // Four indexes fill positions 1 to 4. A fifth adds position 5, giving Count 6, and the earlier
    // templates survive the growth.
    for (std::int16_t index = 1; index <= 4; ++index) {
        ASSERT_EQ(table.FindSlot(static_cast<std::int16_t>(index * 10)), index);
        table.Slot(index).Template = "template " + std::to_string(index);
    }
    EXPECT_EQ(table.FindSlot(50), 5);
    ASSERT_EQ(table.Count(), 6);
    for (std::int16_t index = 1; index <= 4; ++index) {
        EXPECT_EQ(table.Slot(index).SockIndex, index * 10);
        EXPECT_EQ(table.Slot(index).Template, "template " + std::to_string(index));
    }
    EXPECT_EQ(table.Slot(5).Template, "");
    EXPECT_EQ(table.Slot(0).SockIndex, 0);
}

TEST(ProfileTable, TableStopsGrowingAtTheLastSixteenBitPosition) {
    ProfileTable table;
    // Positions 1 to 32766 plus position 0 make 32767, the largest value a std::int16_t count can
    // hold.
    for (std::int32_t index = 1; index <= 32766; ++index) {
        ASSERT_EQ(table.AllocateSlot(static_cast<std::int16_t>(index)), index);
    }
    EXPECT_EQ(table.Count(), 32767);
    // One more index throws std::length_error and leaves the count as it was. Freeing position 12
    // then makes room for that index.
    EXPECT_THROW(table.FindSlot(32767), std::length_error);
    EXPECT_EQ(table.Count(), 32767);
    table.DropConnection(12);
    EXPECT_EQ(table.FindSlot(32767), 12);
}

TEST(ProfileTable, TwoCloseTextsForOneConnectionFreeItsSlotOnce) {
    ProfileTable table;
    table.FindSlot(3);
    table.FindSlot(4);
    // Position 1 is given a %ws token, so the repeated close must clear UsesPlayer once and cause
    // no other change.
    table.ScanTokens("%ws", 1);
    table.DropConnection(3);
    table.DropConnection(3);
    table.DropConnection(9); // never had a slot
    EXPECT_EQ(table.Slot(1), ProfileSlot{});
    EXPECT_EQ(table.Slot(2).SockIndex, 4);
    EXPECT_EQ(table.Count(), 3);
    ExpectInvariant(table);
}

TEST(ProfileTable, ReleaseSlotClearsEveryField) {
    ProfileTable table;
    const std::int16_t position = table.FindSlot(7);
    table.Slot(position).Template = "%ws %amc %scs %sfm";
    table.Slot(position).Tail = "tail";
    table.ScanTokens(table.Slot(position).Template, position);
    table.ReleaseSlot(position);
    EXPECT_EQ(table.Slot(position), ProfileSlot{});
    ExpectInvariant(table);
    // Positions below 0 or past the end are ignored, and the table keeps its size.
    table.ReleaseSlot(-1); // outside the table: ignored
    table.ReleaseSlot(99);
    EXPECT_EQ(table.Count(), 2);
}

// Tokens match regardless of case. Memory tokens set MemoryFlag but not Resend. %up, %c, %C2 and
// %rq set Resend alone, and %sos, %svn and %av set nothing. In the last case, tokens written with
// no space between them each still count.
TEST(ProfileTable, ScanTokensSetsTheSlotFlagsFromTheTemplate) {
    struct Case {
        std::string text;
        std::int16_t player, memory, cpu, imCount, resend;
    };
    const std::vector<Case> cases = {
        {"plain text", 0, 0, 0, 0, 0},
        {"%ws", 1, 0, 0, 0, 1},
        {"%WS in capitals", 1, 0, 0, 0, 1},
        {"%war", 1, 0, 0, 0, 1},
        {"only %sfm", 0, 1, 0, 0, 0}, // memory figures are not re-sent
        {"%STM", 0, 1, 0, 0, 0},
        {"%sum", 0, 1, 0, 0, 0},
        {"%scs", 0, 0, 1, 0, 1},
        {"%amc", 0, 0, 0, 1, 1},
        {"%up", 0, 0, 0, 0, 1},
        {"%c", 0, 0, 0, 0, 1},
        {"%C2", 0, 0, 0, 0, 1},
        {"%rq", 0, 0, 0, 0, 1},
        {"%sos %svn %av", 0, 0, 0, 0, 0},
        {"%w%sum%scs%AMC", 1, 1, 1, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        ProfileTable table;
        const std::int16_t position = table.FindSlot(1);
        table.ScanTokens(c.text, position);
        const ProfileSlot& slot = table.Slot(position);
        EXPECT_EQ(slot.PlayerFlag, c.player);
        EXPECT_EQ(slot.MemoryFlag, c.memory);
        EXPECT_EQ(slot.CpuSpeedFlag, c.cpu);
        EXPECT_EQ(slot.ImCountFlag, c.imCount);
        EXPECT_EQ(slot.Resend, c.resend);
        ExpectInvariant(table);
    }
}

TEST(ProfileTable, GlobalFlagFollowsTheLastSlotThatNeedsIt) {
    ProfileTable table;
    const std::int16_t first = table.FindSlot(3);
    const std::int16_t second = table.FindSlot(5);
    // Both slots show %amc and %w, so each counter has two slots behind it.
    table.ScanTokens("%amc %w", first);
    table.ScanTokens("%amc %w", second);
    EXPECT_EQ(table.Uses().UsesImCount.load(), 1);

    table.ScanTokens("no count", first); // rescanned without %amc: the other slot still counts
    EXPECT_EQ(table.Slot(first).ImCountFlag, 0);
    EXPECT_EQ(table.Uses().UsesImCount.load(), 1);
    ExpectInvariant(table);

    table.DropConnection(5); // the rescan dropped the first slot's player token: none is left
    EXPECT_EQ(table.Uses().UsesPlayer.load(), 0);
    ExpectInvariant(table);

    table.ScanTokens("%ws", first);
    table.ScanTokens("%ws", table.FindSlot(6));
    table.DropConnection(3);
    EXPECT_EQ(table.Uses().UsesPlayer.load(), 1);
    table.DropConnection(6);
    EXPECT_EQ(table.Uses().UsesPlayer.load(), 0);
    EXPECT_EQ(table.Uses().UsesImCount.load(), 0);
    ExpectInvariant(table);
}

TEST(ProfileTable, InvariantHoldsThroughAnyMixOfScansAndCloses) {
    const std::vector<std::string> templates = {"", "%ws", "%amc", "%scs", "%sfm", "%ws%amc", "%SCS%STM", "%up"};
    // The fixed seed replays the same 3000 steps on every run, so a failing step can be repeated.
    std::mt19937 random(12345);
    ProfileTable table;
    for (int step = 0; step < 3000; ++step) {
        // Indexes 1 to 6. About one step in three is a close, and the rest rescan that index's
        // slot with a random template.
        const auto index = static_cast<std::int16_t>(1 + random() % 6);
        if (random() % 3 == 0) {
            table.DropConnection(index);
        } else {
            table.ScanTokens(templates[random() % templates.size()], table.FindSlot(index));
        }
        ExpectInvariant(table);
        // Stops at the first broken step and names it, rather than piling up thousands of
        // failures.
        if (HasFailure()) {
            FAIL() << "after step " << step;
        }
    }
    EXPECT_LE(table.Count(), 7); // six connections never need more than six positions besides 0
}

} // namespace
} // namespace kestrelite
