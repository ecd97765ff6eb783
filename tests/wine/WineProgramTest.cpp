// The running program with the real `wine` and helper: IM windows of the fake messenger in the chosen prefix
// count in %amc, its version shows in %av, a killed helper comes back, and without a prefix nothing runs.

#include <algorithm>
#include <csignal>
#include <fstream>
#include <functional>
#include <iterator>

#include "WineProgramFixture.h"
#include "support/MainFormProbe.h"

namespace kestrelite::test {
namespace {

using WineProgramTest = WineProgramFixture;

TEST_P(WineProgramTest, AmcCountsExactlyTheImWindowsAndTheProfileIsResentAsTheyOpenAndClose) {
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

TEST_P(WineProgramTest, AvShowsTheProductVersionOfTheMessengerThePrefixNames) {
    ChoosePrefix(SessionPrefix(), "");
    StartProgram();
    EXPECT_TRUE(WaitUntil([&] { return form_->Values().Get(LiveValue::MessengerVersion) == "5.9.3861"; }, HangLimitMs))
        << form_->Values().Get(LiveValue::MessengerVersion);
    SendProfile("version %av");
    EXPECT_EQ(NextProfile(), "version 5.9.3861");
}

TEST_P(WineProgramTest, AKilledHelperComesBackAndTheProxyRelaysMeanwhile) {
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

TEST_P(WineProgramTest, WithoutAPrefixTheProgramRelaysWithNoImWindowsAndNoVersion) {
    // An IM window open in a prefix the program is not told of.
    StartFake();
    Open("bob", "im", "Bob");
    ChoosePrefix(home_.Root() / "no-prefix", "");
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

// The Windows command line of a running helper, as Wine shows it in /proc.
std::string CommandLine(pid_t pid) {
    std::ifstream file("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::replace(text.begin(), text.end(), '\0', ' ');
    return text;
}

TEST_P(WineProgramTest, TheHelperOfTheMessengersBitnessRunsOnlyWhileTheMessengerRuns) {
    StartProgram();
    MainFormProbe::IconrTimer(*form_).Start(100);
    RunFor(1000);
    EXPECT_TRUE(OwnWineHelpers().empty()) << "no messenger, no helper: the prefix's wineserver is left alone";

    StartFake();
    ASSERT_TRUE(WaitUntil([&] { return OwnWineHelpers().size() == 1; }, HangLimitMs));
    EXPECT_NE(CommandLine(OwnWineHelpers()[0]).find(GetParam() + "/kestrelite-winehelper.exe"), std::string::npos)
        << CommandLine(OwnWineHelpers()[0]);
    // The quick ticks re-send the profile often: each wait takes the first profile that shows the change.
    SendProfile("%amc open");
    ASSERT_TRUE(ReceiveProfile(*far_, "0 open", HangLimitMs));
    Open("bob", "im", "Bob");
    ASSERT_TRUE(ReceiveProfile(*far_, "1 open", HangLimitMs));

    fake_.reset(); // the messenger ends
    EXPECT_TRUE(WaitUntil([&] { return OwnWineHelpers().empty(); }, HangLimitMs)) << "its helper ends with it";
    EXPECT_TRUE(ReceiveProfile(*far_, "0 open", HangLimitMs)) << "and its windows are gone";
    EXPECT_TRUE(notices_.empty());
}

TEST_P(WineProgramTest, AVanishedPrefixIsWaitedForAndNeverMadeAgain) {
    StartFake();
    WineDriverTimes times;
    times.firstRestart = 200;
    StartProgram(times);
    MainFormProbe::IconrTimer(*form_).Start(100);
    // The helper is up and has scanned the prefix: renaming the prefix while a Wine program is still starting
    // would have that program make a new one, which is Wine's doing, not the program's.
    SendProfile("%amc open");
    ASSERT_TRUE(ReceiveProfile(*far_, "0 open", HangLimitMs));
    Open("bob", "im", "Bob");
    ASSERT_TRUE(ReceiveProfile(*far_, "1 open", HangLimitMs));
    ASSERT_EQ(OwnWineHelpers().size(), 1u);

    const std::filesystem::path away = SessionPrefix().string() + ".away";
    std::filesystem::rename(SessionPrefix(), away);
    // The shared prefix comes back whatever happens below.
    struct PutBack {
        std::function<void()> undo;
        ~PutBack() { undo(); }
    } putBack{[&] {
        if (!std::filesystem::exists(SessionPrefix())) {
            std::filesystem::rename(away, SessionPrefix());
        }
    }};
    for (const pid_t helper : OwnWineHelpers()) {
        ::kill(helper, SIGKILL);
    }
    ASSERT_TRUE(WaitUntil([&] { return OwnWineHelpers().empty(); }, HangLimitMs));
    RunFor(3000);
    EXPECT_TRUE(OwnWineHelpers().empty()) << "no helper runs while the prefix is gone";
    EXPECT_FALSE(std::filesystem::exists(SessionPrefix())) << "Wine made a new prefix at the old path";

    std::filesystem::rename(away, SessionPrefix());
    EXPECT_TRUE(WaitUntil([&] { return OwnWineHelpers().size() == 1; }, HangLimitMs)) << "the prefix came back";
    Open("carol", "im", "Carol");
    EXPECT_TRUE(ReceiveProfile(*far_, "2 open", HangLimitMs)) << "the new helper counts the windows, old and new";
}

INSTANTIATE_TEST_SUITE_P(, WineProgramTest, ::testing::ValuesIn(WineBitnesses),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace kestrelite::test
