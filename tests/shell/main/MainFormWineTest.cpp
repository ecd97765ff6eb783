// The messenger's windows under Wine through the running program: a scripted stand-in for `wine` and the
// helper (fake_wine_helper) reports IM windows opening and closing, and the server sees a profile with %amc
// re-sent each time; the helper dies and comes back while the proxy goes on relaying.

#include <filesystem>
#include <fstream>
#include <iterator>

#include <QElapsedTimer>

#include <gtest/gtest.h>

#include "LogCatcher.h"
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
        proxyPort_ = FreePort();
        folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(proxyPort_) + "\r\n0\r\n\r\n");
        wine_.Write("prefix/system.reg", "WINE REGISTRY Version 2\n");
        ChoosePrefix(wine_.Path() / "prefix");
    }

    // The user's choice of prefix, as the options save it.
    void ChoosePrefix(const std::filesystem::path& prefix) const {
        ASSERT_TRUE(SaveWineChoices(folder_.Path(), WineChoices{prefix.string(), ""}));
    }

    // The stand-in's script, where the program looks for the helper ("\t" standing for a TAB, "GO" for the
    // folder of the go files). The stand-in itself runs as `wine`.
    void Script(std::string text) const {
        for (const auto& [from, to] : {std::pair<std::string, std::string>{"\\t", "\t"}, {"GO", wine_.File("go")}}) {
            for (std::size_t at; (at = text.find(from)) != std::string::npos;) {
                text.replace(at, from.size(), to);
            }
        }
        folder_.Write("wine/kestrelite-winehelper.exe", text);
    }
    void Go(int step) const { wine_.Write("go" + std::to_string(step), ""); }

    TemporaryHome home_;
    TemporaryFolder folder_;
    TemporaryFolder wine_;
    std::uint16_t proxyPort_ = 0;
};

TEST_F(MainFormWineTest, ImWindowsUnderWineRefreshTheCountAndTheHelperComesBackWhileTheProxyRelays) {
    WineDriverTimes times;
    times.firstRestart = 50;
    times.firstScan = 300;
    Desktop desktop;
    MainForm form(desktop, folder_.Path());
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
    ASSERT_TRUE(ReceiveProfile(*far, "0 open"));

    Go(1);
    ASSERT_TRUE(ReceiveProfile(*far, "1 open")) << "the IM window counts; the decoy does not";
    Go(2);
    ASSERT_TRUE(ReceiveProfile(*far, "0 open"));

    // The helper dies: the connection keeps relaying both ways until and after it is back.
    Go(3);
    ASSERT_TRUE(WaitUntil([&] { return notices.size() == 1; }));
    const std::string frame = test::FlapFrame(5, 0x0101, "ping");
    Write(*client, Bytes(frame));
    const std::optional<Bytes> relayed = ReadFrame(*far);
    ASSERT_TRUE(relayed.has_value());
    EXPECT_EQ(relayed->substr(6), "ping") << "relayed, with the proxy's own sequence number";
    far->write("pong", 4);
    EXPECT_EQ(ReadExactly(*client, 4), Bytes("pong", 4));

    Go(4);
    EXPECT_TRUE(ReceiveProfile(*far, "1 open")) << "the restarted helper's windows count as before";
    EXPECT_EQ(form.Values().ImCount, 1);
}

TEST_F(MainFormWineTest, WithoutAPrefixNothingRunsAndNothingIsSaid) {
    test::LogCatcher log;
    Desktop desktop;
    MainForm form(desktop, folder_.Path());
    ChoosePrefix(wine_.Path() / "no-prefix");
    Script("say hello\\t1\n");
    form.UseWine(FAKE_WINE_HELPER, "");
    form.Start();
    ASSERT_EQ(form.Listening(), 1);
    test::RunFor(200);
    EXPECT_FALSE(log.Lines().join('\n').contains("kestrelite.wine")) << log.Lines().join('\n').toStdString();
    EXPECT_FALSE(std::filesystem::exists(folder_.File("wine/kestrelite-winehelper.exe.log")));
    EXPECT_EQ(form.Values().ImCount, 0);
}

TEST_F(MainFormWineTest, APrefixChosenInTheOptionsStartsTheHelperThere) {
    ChoosePrefix(wine_.Path() / "no-prefix");
    Script("say hello\\t1\n");
    Desktop desktop;
    MainForm form(desktop, folder_.Path());
    form.UseWine(FAKE_WINE_HELPER, "");
    form.Start();
    const std::string log = folder_.File("wine/kestrelite-winehelper.exe.log");
    test::RunFor(200);
    ASSERT_FALSE(std::filesystem::exists(log)) << "no prefix yet, so no helper";

    ASSERT_TRUE(form.ChangeWineChoices(WineChoices{(wine_.Path() / "prefix").string(), ""}));
    const auto logText = [&log] {
        std::ifstream in(log);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    ASSERT_TRUE(WaitUntil([&] { return logText().find("start ") != std::string::npos; })) << logText();
    EXPECT_NE(logText().find(" " + (wine_.Path() / "prefix").string() + " "), std::string::npos) << logText();
}

TEST_F(MainFormWineTest, AProgramBuiltWithoutTheHelperSaysSoOnce) {
    test::LogCatcher log;
    Desktop desktop;
    MainForm form(desktop, folder_.Path());
    form.UseWine(FAKE_WINE_HELPER, "");
    form.Start();
    EXPECT_EQ(log.Lines().filter("kestrelite.wine").size(), 1) << log.Lines().join('\n').toStdString();
    EXPECT_TRUE(log.Lines().join('\n').contains("the Wine features are not built"));
}

} // namespace
} // namespace kestrelite
