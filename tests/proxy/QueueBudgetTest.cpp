// The queue budget alone: a queue's own marks, the budget over all queues, the order in which paused readers go
// on, and that a reader whose queue empties always goes on.

#include "proxy/QueueBudget.h"

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

using Keys = std::vector<QueueBudget::Key>;

// Small figures, so each case reads plainly: 1000 in all, a queue pauses above 300 and goes on at 100.
constexpr QueueBudget::Limits Limits{1000, 300, 100};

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

TEST(QueueBudgetTest, ASpentBudgetPausesOnlyQueuesThatHoldBytes) {
    QueueBudget budget(Limits);
    EXPECT_FALSE(budget.Filled(2, 300));
    EXPECT_FALSE(budget.Filled(4, 300));
    EXPECT_FALSE(budget.Filled(6, 300));
    EXPECT_FALSE(budget.Spent());
    EXPECT_TRUE(budget.Filled(8, 200)); // 1100 in all
    EXPECT_TRUE(budget.Spent());
    EXPECT_TRUE(budget.Paused(8));
    EXPECT_FALSE(budget.Filled(10, 0)) << "a reader whose peer takes everything adds nothing and reads on";
    EXPECT_FALSE(budget.Paused(10));
    EXPECT_TRUE(budget.Filled(12, 1));
}

TEST(QueueBudgetTest, AReaderPausedByTheBudgetGoesOnOnceItsOwnQueueIsEmpty) {
    QueueBudget budget(Limits);
    budget.Filled(2, 300);
    budget.Filled(4, 300);
    budget.Filled(6, 300);
    ASSERT_TRUE(budget.Filled(8, 200));
    // Its peer reads: while the others stay stalled and the budget stays spent, it is not starved.
    EXPECT_EQ(budget.Drained(8, 150), Keys{});
    EXPECT_TRUE(budget.Paused(8));
    EXPECT_EQ(budget.Drained(8, 0), Keys{8});
    EXPECT_FALSE(budget.Paused(8));
    EXPECT_EQ(budget.Total(), 900);
    // It reads again and queues again while the budget is spent: paused again.
    EXPECT_TRUE(budget.Filled(8, 150));
}

TEST(QueueBudgetTest, PausedReadersGoOnOldestFirstAsRoomFrees) {
    QueueBudget budget(Limits);
    budget.Filled(2, 300);
    budget.Filled(4, 300);
    budget.Filled(6, 300);
    ASSERT_FALSE(budget.Filled(8, 100)); // 1000: the budget is full, not spent
    ASSERT_TRUE(budget.Filled(10, 50));  // 1050
    ASSERT_TRUE(budget.Filled(12, 50));  // 1100
    ASSERT_TRUE(budget.Filled(14, 50));  // 1150
    // 300 freed leaves 150 of room: less than one queue's high mark, so nobody goes yet.
    EXPECT_EQ(budget.Forget(2), Keys{});
    // 300 more: 450 of room goes to one reader (each may queue up to 300), the oldest.
    EXPECT_EQ(budget.Drained(4, 0), Keys{10});
    // Another 300: 750 of room, two more, in order.
    EXPECT_EQ(budget.Forget(6), (Keys{12, 14}));
    EXPECT_FALSE(budget.Paused(12));
    EXPECT_FALSE(budget.Paused(14));
}

TEST(QueueBudgetTest, AForgottenQueueLeavesTheOrderOfThoseWaiting) {
    QueueBudget budget(Limits);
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
