// The read buffer alone, on a scripted system side: what it counts as waiting, when it reads ahead, how taken bytes
// leave from a moving start, and how a full buffer reads on once part of it is taken.

#include "platform/socket/ReadBuffer.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace kestrelite {
namespace {

// The system side of one connection as the buffer sees it: the bytes it holds, how it answers when it holds none,
// and every call asked of it ("read 5", "peek 3").
struct ScriptedSystem {
    std::int64_t Read(char* where, std::size_t size, bool peek) {
        calls.push_back((peek ? "peek " : "read ") + std::to_string(size));
        if (held.empty()) {
            return whenEmpty;
        }
        const std::size_t n = std::min(size, held.size());
        std::memcpy(where, held.data(), n);
        if (!peek) {
            held.erase(0, n);
        }
        return static_cast<std::int64_t>(n);
    }

    std::string held;
    std::int64_t whenEmpty = -EAGAIN; // 0 once the peer has ended, a negative error number once it failed
    std::vector<std::string> calls;
};

class ReadBufferTest : public ::testing::Test {
protected:
    // Holds at most 16 bytes, counts at most 32 of the system's, reads ahead for reads of up to 4.
    ReadBuffer buffer{{.limit = 16, .chunk = 32, .smallRead = 4},
                      [this](char* where, std::size_t size) { return system.Read(where, size, false); },
                      [this](char* where, std::size_t size) { return system.Read(where, size, true); }};
    ScriptedSystem system;

    // Bytes that arrive and are counted, as at a wake-up of the reader.
    void Arrive(const std::string& bytes) {
        system.held += bytes;
        buffer.SetSystemBytes(static_cast<std::int64_t>(system.held.size()));
    }

    std::string Take(std::int64_t maxBytes) {
        std::string out;
        buffer.TakeInto(out, maxBytes);
        return out;
    }
};

TEST_F(ReadBufferTest, WaitingCountsTheSystemsBytesUpToOneChunk) {
    struct Case {
        std::int64_t system;
        std::int64_t waiting;
    };
    for (const Case& c : std::vector<Case>{{0, 0}, {10, 10}, {32, 32}, {100, 32}}) {
        SCOPED_TRACE(c.system);
        buffer.SetSystemBytes(c.system);
        EXPECT_EQ(buffer.Waiting(), c.waiting);
    }
}

TEST_F(ReadBufferTest, WaitingAddsBufferedBytesToTheSystemsCount) {
    Arrive("0123456789");
    EXPECT_EQ(buffer.MoveInFromSystem(), 10);
    buffer.SetSystemBytes(100);
    EXPECT_EQ(buffer.Buffered(), 10);
    EXPECT_EQ(buffer.Waiting(), 42);
}

TEST_F(ReadBufferTest, TakingEverythingReadsStraightFromTheSystem) {
    Arrive("hello world");
    EXPECT_EQ(Take(-1), "hello world");
    EXPECT_EQ(system.calls, std::vector<std::string>{"read 11"});
    EXPECT_EQ(buffer.Buffered(), 0);
    EXPECT_EQ(buffer.SystemBytes(), 0);
    EXPECT_EQ(buffer.Waiting(), 0);
}

TEST_F(ReadBufferTest, SmallReadsAreServedFromOneLargerRead) {
    Arrive("abcdefghijkl");
    EXPECT_EQ(Take(4), "abcd");
    EXPECT_EQ(buffer.Buffered(), 8);
    EXPECT_EQ(buffer.SystemBytes(), 0);
    EXPECT_EQ(Take(4), "efgh");
    EXPECT_EQ(Take(4), "ijkl");
    EXPECT_EQ(system.calls, std::vector<std::string>{"read 12"});
    EXPECT_EQ(buffer.Waiting(), 0);
}

// Bytes that arrive while the reader handles an announcement stay in the system, where they wake the reader again,
// however the reader takes what it was told of.
TEST_F(ReadBufferTest, BytesArrivingDuringAReadStayInTheSystem) {
    struct Reader {
        const char* name;
        std::vector<std::int64_t> takes; // negative: peek that many, else take that many
        std::vector<std::string> calls;
    };
    const std::vector<Reader> readers = {
        {"in small pieces", {2, 3}, {"read 5"}},
        {"all it was told of at once", {5}, {"read 5"}},
        {"peeks a header first", {-2, 5}, {"read 5"}},
    };
    for (const Reader& reader : readers) {
        SCOPED_TRACE(reader.name);
        system = ScriptedSystem();
        buffer.Clear();
        Arrive("first");
        buffer.StartAnnouncement(buffer.Waiting());
        system.held += "-late"; // arrived, not counted yet
        std::string got;
        for (const std::int64_t take : reader.takes) {
            if (take < 0) {
                EXPECT_EQ(buffer.Peek(-take), std::string("first", static_cast<std::size_t>(-take)));
            } else {
                got += Take(take);
            }
        }
        EXPECT_EQ(got, "first");
        EXPECT_EQ(system.calls, reader.calls);
        EXPECT_EQ(system.held, "-late");
        EXPECT_EQ(buffer.Waiting(), 0);
        EXPECT_EQ(buffer.LeftUnread(), 0);
    }
}

TEST_F(ReadBufferTest, AFullBufferReadsOnOnceAPartIsTaken) {
    Arrive("0123456789abcdefghijklmnopqrstuvwxyzABCD");
    EXPECT_EQ(buffer.MoveInFromSystem(), 16);
    EXPECT_TRUE(buffer.Full());
    EXPECT_EQ(buffer.SystemBytes(), 24);
    EXPECT_EQ(buffer.Waiting(), 40);

    std::string out;
    EXPECT_TRUE(buffer.TakeInto(out, 4)); // taken out of a full buffer: it has room again
    EXPECT_EQ(out, "0123");
    EXPECT_FALSE(buffer.Full());
    EXPECT_EQ(buffer.Buffered(), 12);

    EXPECT_EQ(buffer.MoveInFromSystem(), 4);
    EXPECT_EQ(system.calls.back(), "read 4");
    EXPECT_TRUE(buffer.Full());
    EXPECT_EQ(buffer.SystemBytes(), 20);

    EXPECT_TRUE(buffer.TakeInto(out, -1));
    EXPECT_EQ(out, "456789abcdefghijklmnopqrstuvwxyzABCD");
    EXPECT_EQ(system.calls, (std::vector<std::string>{"read 16", "read 4", "read 20"}));
    EXPECT_FALSE(buffer.TakeInto(out, -1));
    EXPECT_EQ(out, "");
}

TEST_F(ReadBufferTest, TakingFromABufferThatIsNotFullGivesNoRoomSignal) {
    Arrive("abcdefgh");
    std::string out;
    EXPECT_FALSE(buffer.TakeInto(out, 3));
    EXPECT_EQ(out, "abc");
}

// Taken bytes leave from the front without the rest being moved; the room for new bytes counts from the bytes
// still untaken, and they keep their order.
TEST_F(ReadBufferTest, TakenBytesLeaveFromAMovingStart) {
    Arrive("abcdefghijklmnop");
    EXPECT_EQ(buffer.MoveInFromSystem(), 16);
    EXPECT_EQ(Take(3), "abc");
    EXPECT_EQ(buffer.Peek(13), "defghijklmnop");
    Arrive("qrstuv");
    EXPECT_EQ(buffer.MoveInFromSystem(), 3);
    EXPECT_EQ(system.calls.back(), "read 3");
    EXPECT_EQ(buffer.Buffered(), 16);
    EXPECT_EQ(buffer.SystemBytes(), 3);
    EXPECT_EQ(Take(-1), "defghijklmnopqrstuv");
}

TEST_F(ReadBufferTest, PeekCopiesWithoutTaking) {
    Arrive("abcdefgh");
    EXPECT_EQ(buffer.Peek(6), "abcdef"); // larger than a small read: peeked in the system
    EXPECT_EQ(system.held, "abcdefgh");
    EXPECT_EQ(buffer.Peek(3), "abc"); // small: read ahead into the buffer
    EXPECT_EQ(system.calls, (std::vector<std::string>{"peek 6", "read 8"}));
    EXPECT_EQ(buffer.Waiting(), 8);
    EXPECT_EQ(buffer.Peek(20), "abcdefgh");
    EXPECT_EQ(Take(-1), "abcdefgh");
}

TEST_F(ReadBufferTest, LeftUnreadTellsBytesLeftFromNewOnes) {
    Arrive("0123456789");
    buffer.StartAnnouncement(10);
    EXPECT_EQ(Take(3), "012");
    EXPECT_EQ(Take(4), "3456");
    EXPECT_EQ(buffer.LeftUnread(), 3);
    buffer.StartAnnouncement(3);
    EXPECT_EQ(buffer.LeftUnread(), 3);
    Arrive("xy");
    EXPECT_EQ(Take(-1), "789xy");
    EXPECT_EQ(buffer.LeftUnread(), -2);
}

TEST_F(ReadBufferTest, ReadsStopAtTheEndOfTheStreamOrAFailure) {
    struct Case {
        const char* name;
        std::int64_t whenEmpty;
    };
    for (const Case& c :
         std::vector<Case>{{"end of the stream", 0}, {"reset", -ECONNRESET}, {"nothing yet", -EAGAIN}}) {
        SCOPED_TRACE(c.name);
        system = ScriptedSystem();
        buffer.Clear();
        system.whenEmpty = c.whenEmpty;
        buffer.SetSystemBytes(5); // counted, then gone
        EXPECT_EQ(buffer.MoveInFromSystem(), c.whenEmpty);
        EXPECT_EQ(buffer.Buffered(), 0);
        EXPECT_EQ(buffer.SystemBytes(), 5);

        system.held = "abc";
        EXPECT_EQ(Take(-1), "abc");
        EXPECT_EQ(system.calls, (std::vector<std::string>{"read 5", "read 5", "read 2"}));
        EXPECT_EQ(buffer.SystemBytes(), 2);
    }
}

TEST_F(ReadBufferTest, NothingIsReadWhenNothingIsAskedFor) {
    std::string out = "old";
    EXPECT_FALSE(buffer.TakeInto(out, -1));
    EXPECT_EQ(out, "");
    Arrive("abc");
    out = "old";
    EXPECT_FALSE(buffer.TakeInto(out, 0));
    EXPECT_EQ(out, "");
    EXPECT_EQ(buffer.Peek(0), "");
    EXPECT_TRUE(system.calls.empty());
}

TEST_F(ReadBufferTest, ClearForgetsEverything) {
    Arrive("abcdefgh");
    EXPECT_EQ(buffer.MoveInFromSystem(), 8);
    Arrive("ij");
    buffer.StartAnnouncement(10);
    EXPECT_EQ(Take(1), "a");
    buffer.Clear();
    EXPECT_EQ(buffer.Buffered(), 0);
    EXPECT_EQ(buffer.SystemBytes(), 0);
    EXPECT_EQ(buffer.Waiting(), 0);
    EXPECT_EQ(buffer.LeftUnread(), 0);
}

} // namespace
} // namespace kestrelite
