// Starts of program folders, each a SingleInstance: the first of a folder runs, a later one of the same folder
// asks it for its profile window and does not, and other folders run side by side.

#include "shell/SingleInstance.h"

#include <filesystem>
#include <memory>

#include <gtest/gtest.h>

#include "support/EventLoop.h"
#include "support/TemporaryFolder.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;

class SingleInstanceTest : public ::testing::Test {
protected:
    SingleInstanceTest() {
        // The locks and sockets of these tests stay in a folder of their own.
        home_.Replace("XDG_RUNTIME_DIR", runtime_.Path());
    }

    TemporaryFolder runtime_;
    TemporaryHome home_;
    TemporaryFolder first_;
    TemporaryFolder second_;
};

TEST_F(SingleInstanceTest, ALaterStartOfTheSameFolderDoesNotRunAndAsksForTheProfileWindow) {
    SingleInstance running(first_.Path());
    int asked = 0;
    QObject::connect(&running, &SingleInstance::ShowRequested, [&] { ++asked; });
    ASSERT_TRUE(running.Claim());

    SingleInstance later(first_.Path());
    EXPECT_FALSE(later.Claim());
    EXPECT_TRUE(WaitUntil([&] { return asked == 1; })) << "the running one was not asked for its profile window";

    // The same folder by another spelling is the same folder.
    std::filesystem::create_directory(first_.Path() / "sub");
    SingleInstance spelledOtherwise(first_.Path() / "." / "sub" / "..");
    EXPECT_FALSE(spelledOtherwise.Claim());
    EXPECT_TRUE(WaitUntil([&] { return asked == 2; }));
}

TEST_F(SingleInstanceTest, DifferentFoldersRunSideBySide) {
    SingleInstance one(first_.Path());
    SingleInstance two(second_.Path());
    EXPECT_TRUE(one.Claim());
    EXPECT_TRUE(two.Claim());
}

TEST_F(SingleInstanceTest, TheFolderIsFreeAgainOnceItsProgramEnded) {
    auto running = std::make_unique<SingleInstance>(first_.Path());
    ASSERT_TRUE(running->Claim());
    running.reset();
    SingleInstance next(first_.Path());
    int asked = 0;
    QObject::connect(&next, &SingleInstance::ShowRequested, [&] { ++asked; });
    EXPECT_TRUE(next.Claim());
    // The new one listens again: a later start still reaches it.
    SingleInstance later(first_.Path());
    EXPECT_FALSE(later.Claim());
    EXPECT_TRUE(WaitUntil([&] { return asked == 1; }));
}

} // namespace
} // namespace kestrelite
