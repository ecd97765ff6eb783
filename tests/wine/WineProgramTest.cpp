// The running program with the real `wine` and helper: IM windows of the fake messenger in the chosen prefix
// count in %amc, its version shows in %av, a killed helper comes back, and without a prefix nothing runs.

#include <csignal>

#include "WineProgramFixture.h"
#include "support/MainFormProbe.h"

namespace kestrelite::test {
namespace {

using WineProgramTest = WineProgramFixture;

TEST_F(WineProgramTest, AmcCountsExactlyTheImWindowsAndTheProfileIsResentAsTheyOpenAndClose) {
    StartFake();
    StartProgram();
    SendProfile("%amc open");
    ASSERT_EQ(NextProfile(), "0 open");

    Open("buddy", "buddylist");
    Open("dave", "decoy-title", "Dave");
    Open("eve", "decoy-class", "Not a chat (Eve)");
    ASSERT_TRUE(WaitUntil(
        [&] {
            return desktop_.FindWindow("FakeChatDecoy", "Dave - Instant Message") != 0 &&
                   desktop_.FindWindow("AIM_IMessage", "Not a chat (Eve)") != 0;
        },
        HangLimitMs))
        << "the decoys are mirrored";

    Open("bob", "im", "Bob");
    EXPECT_EQ(NextProfile(), "1 open") << "the decoys changed nothing; the IM window counts";
    Open("carol", "im-late", "Carol");
    Await(*fake_, "retitled\tcarol");
    EXPECT_EQ(NextProfile(), "2 open") << "the window titled after its creation counts once it has its title";

    Ask("close\tdave", "closed\tdave");
    Ask("close\teve", "closed\teve");
    ASSERT_TRUE(WaitUntil([&] { return desktop_.FindWindow("FakeChatDecoy") == 0; }, HangLimitMs));
    ASSERT_TRUE(WaitUntil([&] { return desktop_.FindWindow("AIM_IMessage", "Not a chat (Eve)") == 0; }, HangLimitMs));
    Ask("close\tbob", "closed\tbob");
    EXPECT_EQ(NextProfile(), "1 open") << "closing the decoys changed nothing; closing an IM window counts";
    Ask("close\tcarol", "closed\tcarol");
    EXPECT_EQ(NextProfile(), "0 open");
    EXPECT_EQ(form_->Values().ImCount, 0);
    EXPECT_EQ(NextProfile(500), "(nothing)") << "no other re-send";
}

TEST_F(WineProgramTest, AvShowsTheProductVersionOfTheMessengerThePrefixNames) {
    StartProgram();
    EXPECT_TRUE(WaitUntil([&] { return form_->Values().Get(LiveValue::MessengerVersion) == "5.9.3861"; }, HangLimitMs))
        << form_->Values().Get(LiveValue::MessengerVersion);
    SendProfile("version %av");
    EXPECT_EQ(NextProfile(), "version 5.9.3861");
}

TEST_F(WineProgramTest, AKilledHelperComesBackAndTheProxyRelaysMeanwhile) {
    StartFake();
    WineDriverTimes times;
    times.firstRestart = 3000; // long enough for the relay below to happen while no helper runs
    StartProgram(times);
    SendProfile("%amc open");
    ASSERT_EQ(NextProfile(), "0 open");
    Open("bob", "im", "Bob");
    ASSERT_EQ(NextProfile(), "1 open");

    const std::vector<pid_t> first = OwnWineHelpers();
    ASSERT_EQ(first.size(), 1u);
    ASSERT_EQ(::kill(first[0], SIGKILL), 0);
    ASSERT_TRUE(WaitUntil([&] { return !notices_.empty(); }, HangLimitMs)) << "the user hears of it";
    ExpectRelaying();

    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::vector<pid_t> now = OwnWineHelpers();
            return now.size() == 1 && now[0] != first[0];
        },
        HangLimitMs))
        << "a new helper runs";
    Open("carol", "im", "Carol");
    EXPECT_EQ(NextProfile(), "2 open") << "the window open across the restart counts once, the new one too";
    Ask("close\tbob", "closed\tbob");
    EXPECT_EQ(NextProfile(), "1 open");
    EXPECT_EQ(notices_.size(), 1u);
}

TEST_F(WineProgramTest, WithoutAPrefixTheProgramRelaysWithNoImWindowsAndNoVersion) {
    // An IM window open in a prefix the program is not told of.
    StartFake();
    Open("bob", "im", "Bob");
    ChoosePrefix(home_.Root() / "no-prefix");
    ::unsetenv("WINEPREFIX");

    StartProgram();
    ASSERT_TRUE(WaitUntil([&] { return !MainFormProbe::FormWorker(*form_).IsBusy(); }, HangLimitMs))
        << "the system values are read";
    SendProfile("%amc [%av]");
    EXPECT_EQ(NextProfile(), "0 []");
    ExpectRelaying();
    EXPECT_TRUE(OwnWineHelpers().empty());
    EXPECT_EQ(form_->Values().ImCount, 0);
    EXPECT_EQ(form_->Values().Get(LiveValue::MessengerVersion), "");
    EXPECT_TRUE(notices_.empty());
}

} // namespace
} // namespace kestrelite::test
