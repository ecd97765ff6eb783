// The send queue alone: bytes leave in order from a moving start, and an emptied queue holds nothing.

#include "platform/socket/SendQueue.h"

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

TEST(SendQueueTest, BytesLeaveInOrderAcrossPartialSends) {
    SendQueue queue;
    queue.Append("abcdef");
    queue.Consume(4);
    EXPECT_EQ(queue.Unsent(), "ef");
    EXPECT_EQ(queue.Size(), 2);
    queue.Append("gh"); // the sent front is dropped here, as it is half the queue
    EXPECT_EQ(queue.Unsent(), "efgh");
    queue.Consume(1);
    queue.Append("ij"); // a sent front of less than half stays
    EXPECT_EQ(queue.Unsent(), "fghij");
    EXPECT_EQ(queue.Size(), 5);
}

TEST(SendQueueTest, AQueueSentToTheEndIsEmpty) {
    SendQueue queue("xyz");
    EXPECT_FALSE(queue.Empty());
    queue.Consume(3);
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Size(), 0);
    EXPECT_EQ(queue.Unsent(), "");
    queue.Append("new");
    EXPECT_EQ(queue.Unsent(), "new");
}

TEST(SendQueueTest, ClearDropsWhatWasNotSent) {
    SendQueue queue;
    queue.Append("abc");
    queue.Consume(1);
    queue.Clear();
    EXPECT_TRUE(queue.Empty());
    EXPECT_EQ(queue.Unsent(), "");
}

} // namespace
} // namespace kestrelite
