// The messenger's windows under Wine through the running program: a scripted stand-in for `wine` and the
// helper (fake_wine_helper) reports IM windows opening and closing, and the server sees a profile with %amc
// re-sent each time; the helper dies and comes back while the proxy goes on relaying. The messenger is a real
// process: a copy of sleep under the messenger's name, so the program finds it running as it finds the real one.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <csignal>

#include <sys/wait.h>
#include <unistd.h>

#include "LogCatcher.h"
#include "support/MainFormProbe.h"
#include "support/NativeServices.h"
#include "shell/MainForm.h"
#include "shell/settings/WineFile.h"
#include "support/FlapFrames.h"
#include "support/Loopback.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::FreePort;
using test::ProfileFrame;
using test::ReadExactly;
using test::ReadFrame;
using test::ReceiveProfile;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;
using test::Write;

class MainFormWineTest : public ::testing::Test {
protected:
    MainFormWineTest() {
        // Every test gets a free port, written on the seventh line of the settings, with an empty
        // quote-file line.
        proxyPort_ = FreePort();
        folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(proxyPort_) + "\r\n0\r\n\r\n");
        // A prefix folder holding system.reg. The tests that choose a path without one expect no
        // helper to start.
        wine_.Write("prefix/system.reg", "WINE REGISTRY Version 2\n");
        // /bin/sleep under the messenger's file name, so a running copy is found among processes
        // as the messenger.
        std::filesystem::copy_file("/bin/sleep", messenger_);
        ChoosePrefix(wine_.Path() / "prefix");
        // The messenger is already running when each test body begins; the destructor kills it, so
        // none outlives the test.
        StartMessenger();
    }
    ~MainFormWineTest() override { EndMessenger(); }

    // The user's choice of prefix and messenger, as the options save it.
    void ChoosePrefix(const std::filesystem::path& prefix) const {
        // An ASSERT in a helper returns only from the helper on failure; the test body then goes
        // on.
        ASSERT_TRUE(SaveWineChoices(folder_.Path(), WineChoices{prefix.string(), messenger_.string()}));
    }

    void StartMessenger() {
        messengerPid_ = ::fork();
        // In the child, the copy is exec'd to sleep for 300. _exit(127) ends a child whose exec
        // failed without running the test's exit handlers or destructors.
        if (messengerPid_ == 0) {
            ::execl(messenger_.c_str(), messenger_.c_str(), "300", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }
    void EndMessenger() {
        // SIGKILL, then waitpid reaps the child. Resetting the pid to 0 makes a second call do
        // nothing, as when the destructor follows a test that already ended the messenger.
        if (messengerPid_ > 0) {
            ::kill(messengerPid_, SIGKILL);
            ::waitpid(messengerPid_, nullptr, 0);
            messengerPid_ = 0;
        }
    }

    // The stand-in's script, where the program looks for the helper ("\t" standing for a TAB, "GO" for the
    // folder of the go files). The stand-in itself runs as `wine`.
    void Script(std::string text) const {
        // Each two-character backslash-t becomes a real TAB, and each GO becomes the path prefix
        // of the go files. So "waitfor GO1" waits for the wine folder's go1 file.
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"\\t", "\t"}, {"GO", wine_.File("go")}}) {
            for (std::size_t at; (at = text.find(from)) != std::string::npos;) {
                text.replace(at, from.size(), to);
            }
        }
        // The script goes where the program looks for the helper executable.
        folder_.Write("wine/win32/kestrelite-winehelper.exe", text);
    }
    // Creates the empty go<step> file that the script's matching waitfor line waits on.
    void Go(int step) const { wine_.Write("go" + std::to_string(step), ""); }

    int Starts() const {
        std::ifstream log(folder_.File("wine/win32/kestrelite-winehelper.exe.log"));
        int starts = 0;
        for (std::string line; std::getline(log, line);) {
            // rfind with position 0 matches only at the start, so each line beginning "start "
            // counts as one helper start. A log that does not exist yet opens as an empty stream
            // and gives 0.
            starts += line.rfind("start ", 0) == 0 ? 1 : 0;
        }
        return starts;
    }

    TemporaryHome home_;
    test::NativeServices services_;
    TemporaryFolder folder_;
    TemporaryFolder wine_;
    const std::filesystem::path messenger_ = wine_.Path() / "Messenger Client.exe";
    pid_t messengerPid_ = 0;
    std::uint16_t proxyPort_ = 0;
};

TEST_F(MainFormWineTest, ImWindowsUnderWineRefreshTheCountAndTheHelperComesBackWhileTheProxyRelays) {
    WineDriverTimes times;
    // These driver times go to this test's UseWine call only; the other tests call UseWine without
    // them.
    times.firstRestart = 50;
    times.firstScan = 300;
    Desktop desktop;
    MainForm form(desktop, services_.Services(), folder_.Path());
    // Two helper runs. The first says hello, reports windows 100 (AIM_IMessage) and 200
    // (AIM_Buddy, with a similar title) after go1, reports 100 gone after go2, and exits with 9
    // after go3. The second run reports one new AIM_IMessage window after go4.
    Script("run 1\n"
           "say hello\\t1\n"
           "waitfor GO1\n"
           "say new\\t100\\t1\\tAIM_IMessage\\tBob - Instant Message\n"
           "say new\\t200\\t1\\tAIM_Buddy\\tInstant Message decoy\n"
           "waitfor GO2\n"
           "say gone\\t100\n"
           "waitfor GO3\n"
           "exit 9\n"
           "run 2\n"
           "say hello\\t1\n"
           "waitfor GO4\n"
           "say new\\t101\\t1\\tAIM_IMessage\\tAnn - Instant Message\n");
    // UseWine comes before Start, so the helper settings are in place when the program starts.
    form.UseWine(FAKE_WINE_HELPER, "", times);
    std::vector<QString> notices;
    QObject::connect(&form, &MainForm::Notice, [&](const QString& text) { notices.push_back(text); });
    form.Start();
    ASSERT_EQ(form.Listening(), 1);

    std::optional<test::MessengerLink> link = test::OpenMessengerLink(proxyPort_);
    ASSERT_TRUE(link.has_value());
    const std::unique_ptr<QTcpSocket>& client = link->client;
    QTcpSocket* far = link->far;
    Write(*client, ProfileFrame("%amc open"));
    // %amc becomes the open IM window count, 0 before the helper has reported any window.
    ASSERT_TRUE(ReceiveProfile(*far, "0 open"));

    Go(1);
    // Only window 100 counts, by its class, so the profile is re-sent with 1.
    ASSERT_TRUE(ReceiveProfile(*far, "1 open")) << "the IM window counts; the decoy does not";
    Go(2);
    ASSERT_TRUE(ReceiveProfile(*far, "0 open"));

    // The helper dies: the connection keeps relaying both ways until and after it is back.
    Go(3);
    // The helper's exit with 9 brings exactly one notice; waiting for it ensures the relay checks
    // run while the helper is down.
    ASSERT_TRUE(WaitUntil([&] { return notices.size() == 1; }));
    const std::string frame = test::FlapFrame(5, 0x0101, "ping");
    Write(*client, Bytes(frame));
    const std::optional<Bytes> relayed = ReadFrame(*far);
    ASSERT_TRUE(relayed.has_value());
    // substr(6) skips the six-byte frame header, whose sequence number the proxy sets itself,
    // leaving the payload.
    EXPECT_EQ(relayed->substr(6), "ping") << "relayed, with the proxy's own sequence number";
    far->write("pong", 4);
    // Bytes from the server reach the client unchanged, even while the helper is down.
    EXPECT_EQ(ReadExactly(*client, 4), Bytes("pong", 4));

    // The second run's new window brings the count back to 1, in the re-sent profile and in
    // Values().ImCount alike.
    Go(4);
    EXPECT_TRUE(ReceiveProfile(*far, "1 open")) << "the restarted helper's windows count as before";
    EXPECT_EQ(form.Values().ImCount, 1);
}

TEST_F(MainFormWineTest, WithoutAPrefixNothingRunsAndNothingIsSaid) {
    test::LogCatcher log;
    Desktop desktop;
    MainForm form(desktop, services_.Services(), folder_.Path());
    // The no-prefix path is never created, and it is chosen after the form is built but before
    // Start.
    ChoosePrefix(wine_.Path() / "no-prefix");
    Script("say hello\\t1\n");
    form.UseWine(FAKE_WINE_HELPER, "");
    form.Start();
    ASSERT_EQ(form.Listening(), 1);
    // 200 of RunFor gives the program time to start a helper. No kestrelite.wine line and no
    // helper log then show that none ran.
    test::RunFor(200);
    EXPECT_FALSE(log.Lines().join('\n').contains("kestrelite.wine")) << log.Lines().join('\n').toStdString();
    EXPECT_FALSE(std::filesystem::exists(folder_.File("wine/win32/kestrelite-winehelper.exe.log")));
    EXPECT_EQ(form.Values().ImCount, 0);
}

TEST_F(MainFormWineTest, APrefixChosenInTheOptionsStartsTheHelperThere) {
    ChoosePrefix(wine_.Path() / "no-prefix");
    Script("say hello\\t1\n");
    Desktop desktop;
    MainForm form(desktop, services_.Services(), folder_.Path());
    form.UseWine(FAKE_WINE_HELPER, "");
    form.Start();
    const std::string log = folder_.File("wine/win32/kestrelite-winehelper.exe.log");
    test::RunFor(200);
    ASSERT_FALSE(std::filesystem::exists(log)) << "no prefix yet, so no helper";

    // Changing the choices on the running form is enough to start the helper, without another
    // Start.
    ASSERT_TRUE(form.ChangeWineChoices(WineChoices{(wine_.Path() / "prefix").string(), messenger_.string()}));
    // The whole log is read again on each call, since it grows while WaitUntil polls.
    const auto logText = [&log] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(WaitUntil([&] { return logText().find("start ") != std::string::npos; })) << logText();
    // The helper's start line must name the chosen prefix, with a space on each side.
    EXPECT_NE(logText().find(" " + (wine_.Path() / "prefix").string() + " "), std::string::npos) << logText();
}

TEST_F(MainFormWineTest, AProgramBuiltWithoutTheHelperSaysSoOnce) {
    test::LogCatcher log;
    Desktop desktop;
    MainForm form(desktop, services_.Services(), folder_.Path());
    form.UseWine(FAKE_WINE_HELPER, "");
    form.Start();
    // Exactly one line under kestrelite.wine is expected during start-up, and it must be the
    // not-built message.
    EXPECT_EQ(log.Lines().filter("kestrelite.wine").size(), 1) << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(log.Lines().join('\n').contains("the Wine features are not built"));
}

TEST_F(MainFormWineTest, TheHelperRunsWhileTheMessengerRunsAndAPrefixThatAppearsLaterIsUsed) {
    const std::filesystem::path later = wine_.Path() / "later";
    ChoosePrefix(later);
    // The messenger is stopped before the form exists, so the first scans find no messenger.
    EndMessenger();
    Script("say hello\\t1\n"
           "say new\\t100\\t1\\tAIM_IMessage\\tBob - Instant Message\n");
    Desktop desktop;
    MainForm form(desktop, services_.Services(), folder_.Path());
    form.UseWine(FAKE_WINE_HELPER, "");
    form.Start();
    // The icon timer is restarted at 50, so the program checks for prefix and messenger often
    // within each 300 of RunFor.
    MainFormProbe::IconrTimer(form).Start(50);
    test::RunFor(300);
    EXPECT_EQ(Starts(), 0) << "no prefix yet";

    std::filesystem::create_directories(later);
    // Copying system.reg in makes "later" a prefix, but with no messenger running, no helper
    // starts yet.
    std::filesystem::copy_file(wine_.Path() / "prefix/system.reg", later / "system.reg");
    test::RunFor(300);
    EXPECT_EQ(Starts(), 0) << "a prefix, but no messenger in it";

    StartMessenger();
    ASSERT_TRUE(WaitUntil([&] { return form.Values().ImCount == 1; })) << "the messenger runs: its helper too";
    EndMessenger();
    // Ending the messenger drops the count to 0, as its windows went with it.
    ASSERT_TRUE(WaitUntil([&] { return form.Values().ImCount == 0; })) << "its windows went with it";
    test::RunFor(300);
    // Starts stays at 1: no helper is started again while the messenger is not running.
    EXPECT_EQ(Starts(), 1) << "no helper while the messenger does not run";
    StartMessenger();
    // A second messenger start brings a second helper start and the IM count back to 1.
    EXPECT_TRUE(WaitUntil([&] { return Starts() == 2 && form.Values().ImCount == 1; }));
}

} // namespace
} // namespace kestrelite
