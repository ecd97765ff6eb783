// The send queue alone: bytes leave in order from a moving start, and an emptied queue holds nothing.

#include "platform/socket/SendQueue.h"

#include <string>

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

TEST(SendQueueTest, AQueueThatSentHalfOfABurstGivesItsMemoryBack) {
    SendQueue queue;
    std::string burst(1 << 20, 'a');
    burst.back() = 'z';
    queue.Append(burst);
    ASSERT_GE(queue.Capacity(), std::size_t{1} << 20);
    queue.Consume((1 << 20) - 1000);
    EXPECT_EQ(queue.Size(), 1000);
    EXPECT_LT(queue.Capacity(), std::size_t{64} << 10);
    EXPECT_EQ(queue.Unsent(), std::string(999, 'a') + "z");
}

TEST(SendQueueTest, ASmallQueueKeepsItsMemoryWhileItSends) {
    SendQueue queue;
    queue.Append(std::string(1000, 'b'));
    const std::size_t capacity = queue.Capacity();
    queue.Consume(900); // below the size worth giving back: nothing moves
    EXPECT_EQ(queue.Capacity(), capacity);
    EXPECT_EQ(queue.Unsent(), std::string(100, 'b'));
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
