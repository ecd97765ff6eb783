// The queue of host name lookups alone: oldest first, bounded over waiting and running lookups together, and a
// lookup no longer wanted leaves the count at once, whether it waits or runs.

#include "platform/socket/LookupQueue.h"

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(LookupQueueTest, LookupsRunOldestFirstAndTheirAnswersAreWanted) {
    LookupQueue queue(8);
    ASSERT_TRUE(queue.Add(1, "first.example"));
    ASSERT_TRUE(queue.Add(2, "second.example"));
    const auto first = queue.Take();
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->id, 1u);
    EXPECT_EQ(first->name, "first.example");
    EXPECT_EQ(queue.Waiting(), 1u);
    EXPECT_EQ(queue.UnderWay(), 2u);
    EXPECT_TRUE(queue.Finish(1));
    EXPECT_EQ(queue.Take()->name, "second.example");
    EXPECT_FALSE(queue.Take().has_value());
    EXPECT_TRUE(queue.Finish(2));
    EXPECT_EQ(queue.UnderWay(), 0u);
}

TEST(LookupQueueTest, PastTheBoundALookupIsRefusedUntilOneEndsOrIsDropped) {
    LookupQueue queue(3);
    ASSERT_TRUE(queue.Add(1, "a"));
    ASSERT_TRUE(queue.Add(2, "b"));
    ASSERT_TRUE(queue.Add(3, "c"));
    EXPECT_FALSE(queue.Add(4, "d"));
    EXPECT_EQ(queue.UnderWay(), 3u);

    // A running lookup still counts until it ends...
    ASSERT_EQ(queue.Take()->id, 1u);
    EXPECT_FALSE(queue.Add(5, "e"));
    EXPECT_TRUE(queue.Finish(1));
    EXPECT_TRUE(queue.Add(6, "f"));
    // ...or until it is dropped, though the thread that runs it is still busy.
    ASSERT_EQ(queue.Take()->id, 2u);
    queue.Drop(2);
    EXPECT_TRUE(queue.Add(7, "g"));
    // A waiting one leaves the queue when dropped.
    queue.Drop(6);
    EXPECT_TRUE(queue.Add(8, "h"));
    EXPECT_FALSE(queue.Add(9, "i"));
}

TEST(LookupQueueTest, ADroppedWaitingLookupIsNeverRunAndADroppedRunningOnesAnswerIsNotWanted) {
    LookupQueue queue(8);
    queue.Add(1, "running");
    queue.Add(2, "dropped while waiting");
    queue.Add(3, "kept");
    ASSERT_EQ(queue.Take()->id, 1u);
    queue.Drop(2);
    queue.Drop(1);
    EXPECT_EQ(queue.Waiting(), 1u);
    EXPECT_EQ(queue.UnderWay(), 1u);
    EXPECT_FALSE(queue.Finish(1));
    const auto next = queue.Take();
    ASSERT_TRUE(next.has_value());
    EXPECT_EQ(next->name, "kept");
    EXPECT_FALSE(queue.Take().has_value());
    // Dropping what is unknown or already finished changes nothing.
    EXPECT_TRUE(queue.Finish(3));
    queue.Drop(3);
    queue.Drop(42);
    EXPECT_EQ(queue.UnderWay(), 0u);
}

} // namespace
} // namespace kestrelite
