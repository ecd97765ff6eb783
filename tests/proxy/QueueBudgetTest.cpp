// The queue budget alone: a queue's own marks, the budget over all queues and each queue's share of it, the order
// in which paused readers go on, and that a reader whose queue empties always goes on.

#include "proxy/QueueBudget.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

using Keys = std::vector<QueueBudget::Key>;

// Small figures, so each case reads plainly: 1000 in all, a queue pauses above 300 and goes on at 100, reads of at
// most 10 for a queue whose peer holds bytes back while the budget is spent.
constexpr QueueBudget::Limits Limits{1000, 300, 100, 10};

// Leaves key's queue empty after it held bytes: its peer has taken them all, so it counts as a queue that drains.
void Drain(QueueBudget& budget, QueueBudget::Key key) {
    ASSERT_FALSE(budget.Filled(key, 10));
    ASSERT_EQ(budget.Drained(key, 0), Keys{});
}

// Leaves key's queue holding 50 after its reader paused by its own mark and went on before the queue emptied: its
// peer has held bytes back, so the budget no longer counts on it to drain.
void HoldBack(QueueBudget& budget, QueueBudget::Key key) {
    ASSERT_TRUE(budget.Filled(key, 301));
    ASSERT_EQ(budget.Drained(key, 50), Keys{key});
}

TEST(QueueBudgetTest, AQueueAboveItsHighMarkPausesUntilItDrainsToTheLowMark) {
    QueueBudget budget(Limits);
    EXPECT_FALSE(budget.Filled(2, 300));
    EXPECT_FALSE(budget.Paused(2));
    EXPECT_TRUE(budget.Filled(2, 301));
    EXPECT_TRUE(budget.Paused(2));
    EXPECT_FALSE(budget.Filled(2, 400)) << "a paused reader is not paused twice";
    EXPECT_EQ(budget.Drained(2, 101), Keys{});
    EXPECT_TRUE(budget.Paused(2));
    EXPECT_EQ(budget.Drained(2, 100), Keys{2});
    EXPECT_FALSE(budget.Paused(2));
    EXPECT_EQ(budget.Total(), 100);
}

TEST(QueueBudgetTest, TheTotalCountsEveryQueueAsLastReported) {
    QueueBudget budget(Limits);
    budget.Filled(2, 250);
    budget.Filled(3, 40);
    budget.Filled(2, 260);
    EXPECT_EQ(budget.Total(), 300);
    EXPECT_EQ(budget.Queued(2), 260);
    EXPECT_EQ(budget.Queued(3), 40);
    EXPECT_EQ(budget.Queued(9), 0);
    budget.Drained(2, 10);
    EXPECT_EQ(budget.Total(), 50);
    budget.Forget(3);
    EXPECT_EQ(budget.Total(), 10);
    budget.Clear();
    EXPECT_EQ(budget.Total(), 0);
    EXPECT_EQ(budget.Queued(2), 0);
}

TEST(QueueBudgetTest, ASpentBudgetPausesQueuesBeyondTheirShareAndThoseNotSeenToDrain) {
    QueueBudget budget(Limits);
    Drain(budget, 12);
    HoldBack(budget, 14);
    EXPECT_FALSE(budget.Filled(2, 280));
    EXPECT_FALSE(budget.Filled(4, 280));
    EXPECT_FALSE(budget.Filled(6, 280));
    EXPECT_FALSE(budget.Spent());
    EXPECT_TRUE(budget.Filled(8, 220)); // 1110 in all, shared by five queues: 200 each
    EXPECT_TRUE(budget.Spent());
    EXPECT_TRUE(budget.Paused(8));
    EXPECT_FALSE(budget.Filled(10, 0)) << "a reader whose peer takes everything adds nothing and reads on";
    EXPECT_FALSE(budget.Paused(10));
    EXPECT_FALSE(budget.Filled(12, 15)) << "seen to drain, within its share of 1000 among six";
    EXPECT_TRUE(budget.Filled(14, 51)) << "its peer has held bytes back: any more pauses it";
    EXPECT_TRUE(budget.Filled(16, 1)) << "never seen to drain: any byte pauses it";
}

TEST(QueueBudgetTest, AReaderPausedByTheBudgetGoesOnOnceItsOwnQueueIsEmpty) {
    QueueBudget budget(Limits);
    budget.Filled(2, 280);
    budget.Filled(4, 280);
    budget.Filled(6, 280);
    ASSERT_TRUE(budget.Filled(8, 260));
    // Its peer reads: while the others stay stalled and the budget stays spent, it is not starved.
    EXPECT_EQ(budget.Drained(8, 150), Keys{});
    EXPECT_TRUE(budget.Paused(8));
    EXPECT_EQ(budget.Drained(8, 0), Keys{8});
    EXPECT_FALSE(budget.Paused(8));
    EXPECT_EQ(budget.Total(), 840);
    // It reads again while the budget is spent: having emptied, it may hold its share of 1000 among four.
    EXPECT_FALSE(budget.Filled(8, 250));
    EXPECT_TRUE(budget.Filled(8, 251));
}

TEST(QueueBudgetTest, PausedReadersGoOnOldestFirstAsRoomFrees) {
    QueueBudget budget(Limits);
    HoldBack(budget, 10);
    HoldBack(budget, 12);
    HoldBack(budget, 14);
    budget.Filled(2, 300);
    budget.Filled(4, 300);
    ASSERT_FALSE(budget.Filled(6, 250)); // 1000: the budget is full, not spent
    ASSERT_TRUE(budget.Filled(10, 100)); // 1050
    ASSERT_TRUE(budget.Filled(12, 100)); // 1100
    ASSERT_TRUE(budget.Filled(14, 100)); // 1150
    // 300 freed leaves 150 of room: less than one queue's high mark, so nobody goes yet.
    EXPECT_EQ(budget.Forget(2), Keys{});
    // 300 more: 450 of room goes to one reader (each may queue up to 300), the oldest.
    EXPECT_EQ(budget.Drained(4, 0), Keys{10});
    // Another 250: 700 of room, two more, in order.
    EXPECT_EQ(budget.Forget(6), (Keys{12, 14}));
    EXPECT_FALSE(budget.Paused(12));
    EXPECT_FALSE(budget.Paused(14));
}

TEST(QueueBudgetTest, AForgottenQueueLeavesTheOrderOfThoseWaiting) {
    QueueBudget budget(Limits);
    HoldBack(budget, 8);
    HoldBack(budget, 10);
    budget.Filled(2, 300);
    budget.Filled(4, 300);
    budget.Filled(6, 350); // paused by its own mark
    ASSERT_TRUE(budget.Filled(8, 100));
    ASSERT_TRUE(budget.Filled(10, 100));
    EXPECT_EQ(budget.Forget(8), Keys{}); // 1050: no room
    EXPECT_FALSE(budget.Paused(8));
    // 6 drains to its low mark: it goes on first, then the room (1000 - 700) lets the oldest waiter go.
    EXPECT_EQ(budget.Drained(6, 0), (Keys{6, 10}));
}

TEST(QueueBudgetTest, AQueueWhosePeerReadsReadsItsShareWhileStalledOnesHoldTheBudget) {
    QueueBudget budget(Limits);
    EXPECT_EQ(budget.ReadSize(10), -1) << "nothing spent: as much as waits";
    Drain(budget, 10);
    // Four stalled queues hold 1010; the last to fill is over its share and paused.
    budget.Filled(2, 250);
    budget.Filled(4, 250);
    budget.Filled(6, 250);
    ASSERT_TRUE(budget.Filled(8, 260));
    // A connection whose peer has taken everything it held: a fifth of the total in one read, not the small read.
    EXPECT_EQ(budget.ReadSize(10), 200);
    EXPECT_EQ(budget.ReadSize(12), 10) << "a queue never seen to drain";
    budget.Passed(12);
    EXPECT_EQ(budget.ReadSize(12), 200) << "its first bytes went out at once";
    EXPECT_FALSE(budget.Filled(10, 115));
    EXPECT_EQ(budget.ReadSize(10), 85) << "the room left in its share";
    // Its peer reads everything: its reads are as large as before, however long the others stall.
    EXPECT_EQ(budget.Drained(10, 0), Keys{});
    EXPECT_EQ(budget.ReadSize(10), 200);
    EXPECT_FALSE(budget.Filled(10, 100));
    EXPECT_EQ(budget.Drained(10, 0), Keys{});
    EXPECT_EQ(budget.ReadSize(10), 200);
    // The stalled ones meanwhile: the paused one reads little, and one that goes past its share pauses too.
    EXPECT_EQ(budget.ReadSize(8), 10);
    EXPECT_TRUE(budget.Filled(10, 201));
    EXPECT_EQ(budget.ReadSize(10), 10);
    EXPECT_EQ(budget.Drained(10, 0), Keys{10}) << "its queue emptied: it goes on, with its share again";
    EXPECT_EQ(budget.ReadSize(10), 200);
    // Once the stalled ones are gone the budget is no longer spent.
    budget.Forget(2);
    budget.Forget(4);
    EXPECT_EQ(budget.ReadSize(10), -1);
}

TEST(QueueBudgetTest, PastTheReserveOverTheTotalNoQueueGetsAShare) {
    // The reserve: a sixteenth of the total and one high mark, 362 over 1000.
    QueueBudget budget(Limits);
    Drain(budget, 10);
    Drain(budget, 12);
    budget.Filled(2, 300);
    budget.Filled(4, 300);
    budget.Filled(6, 300);
    ASSERT_TRUE(budget.Filled(8, 200)); // 1100: spent
    EXPECT_EQ(budget.ReadSize(10), 200);
    ASSERT_FALSE(budget.Filled(8, 526)) << "paused already: only counted"; // 1426
    EXPECT_EQ(budget.ReadSize(10), 10);
    EXPECT_TRUE(budget.Filled(10, 5)) << "within a share of 1000 among five, but past the reserve";
    EXPECT_EQ(budget.Drained(8, 100), Keys{}); // 1005: spent, within the reserve
    EXPECT_EQ(budget.ReadSize(12), 166);
    EXPECT_FALSE(budget.Filled(12, 100));
}

TEST(QueueBudgetTest, DrainMarksHalveTheCountAndNeverPassAPausedReadersResumeMark) {
    struct Case {
        const char* name;
        std::int64_t filled;
        std::int64_t drainedTo; // -1: not drained
        std::int64_t mark;
    };
    const Case cases[] = {
        {"empty queue: no report needed", 0, -1, -1},
        {"a queue under its high mark: half of it", 200, -1, 100},
        {"one byte: the report comes when it is empty", 1, -1, 0},
        {"paused by its own mark: half of it", 600, -1, 300},
        {"paused by its own mark, nearly drained: the low mark", 600, 150, 100},
        {"drained to nothing: no report needed", 200, 0, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QueueBudget budget(Limits);
        budget.Filled(2, c.filled);
        if (c.drainedTo >= 0) {
            budget.Drained(2, c.drainedTo);
        }
        EXPECT_EQ(budget.DrainMark(2), c.mark);
    }
}

TEST(QueueBudgetTest, UnknownQueuesAreHarmless) {
    QueueBudget budget(Limits);
    EXPECT_EQ(budget.Drained(7, 0), Keys{});
    EXPECT_EQ(budget.Forget(7), Keys{});
    EXPECT_FALSE(budget.Paused(7));
    EXPECT_EQ(budget.DrainMark(7), -1);
    EXPECT_EQ(budget.Total(), 0);
}

} // namespace
} // namespace kestrelite
