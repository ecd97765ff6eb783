// What the main object tells through its tray icon: the tip's second line says where the proxy listens or why it
// does not, and a missing notification area is said on standard error at start-up and at every icon tick.

#include "shell/MainForm.h"

#include <functional>
#include <string>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include "LogCatcher.h"
#include "platform/window/Desktop.h"
#include "support/FlapFrames.h"
#include "support/Loopback.h"
#include "support/MainFormProbe.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::FreePort;
using test::LogCatcher;
using test::Server;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;

constexpr const char* NoTrayWarning =
    "no notification area (system tray) was found; the icon appears once there is one";

class MainFormTrayTest : public ::testing::Test {
protected:
    void WriteSettings(const std::string& port) {
        folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + port + "\r\n0\r\n\r\n");
    }

    QString Tip(const MainForm& form) const { return MainFormProbe::Tray(form).ToolTip(); }

    TemporaryHome home_;
    TemporaryFolder folder_;
    Desktop desktop_;
};

TEST_F(MainFormTrayTest, TheTipSaysWhereTheProxyListensOrWhyNot) {
    const std::uint16_t free = FreePort();
    Server occupant;
    const struct {
        const char* name;
        std::function<void()> prepare;
        QString secondLine;
    } cases[] = {
        {"listening", [&] { WriteSettings(std::to_string(free)); }, QString("Listening on 127.0.0.1:%1").arg(free)},
        {"port taken", [&] { WriteSettings(std::to_string(occupant.Port())); },
         QString("Not listening: cannot listen on 127.0.0.1:%1: Address already in use").arg(occupant.Port())},
        {"bad port", [&] { WriteSettings("abc"); }, "Not listening: \"abc\" is not a port number (1 to 65535)"},
        {"no port", [&] { WriteSettings(""); }, "Not listening: no port is set"},
        {"unreadable settings", [&] { folder_.Write("settings.pro/inside", ""); },
         "Not listening: settings.pro could not be read: it is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(folder_.Path() / "settings.pro");
        c.prepare();
        MainForm form(desktop_, folder_.Path());
        form.Start();
        EXPECT_EQ(Tip(form).section('\n', 0, 1), "Kestrelite 8.0\n" + c.secondLine);
    }
}

TEST_F(MainFormTrayTest, TheTipAndTheIconFollowStartAndStopFromTheOptions) {
    WriteSettings("");
    MainForm form(desktop_, folder_.Path());
    form.Start();
    const std::uint16_t port = FreePort();
    std::string error;
    EXPECT_EQ(MainFormProbe::Tray(form).Look(), IconLook::NotListening);
    ASSERT_TRUE(form.StartListening(std::to_string(port), error)) << error;
    EXPECT_EQ(Tip(form).section('\n', 0, 1), QString("Kestrelite 8.0\nListening on 127.0.0.1:%1").arg(port));
    EXPECT_EQ(MainFormProbe::Tray(form).Look(), IconLook::Listening);
    form.StopListening();
    EXPECT_EQ(Tip(form).section('\n', 0, 1), "Kestrelite 8.0\nNot listening: stopped in Options");
    EXPECT_FALSE(form.StartListening("70000", error));
    EXPECT_EQ(Tip(form).section('\n', 0, 1),
              "Kestrelite 8.0\nNot listening: \"70000\" is not a port number (1 to 65535)");
    EXPECT_EQ(MainFormProbe::Tray(form).Look(), IconLook::NotListening);
}

TEST_F(MainFormTrayTest, TheTipCountsTheConnectionsAndSaysWhenAProfileWasLastSent) {
    const std::uint16_t port = FreePort();
    WriteSettings(std::to_string(port));
    MainForm form(desktop_, folder_.Path());
    form.Start();
    EXPECT_EQ(Tip(form).section('\n', 2), "No connections relayed now\nNo profile sent yet");

    Server raw;
    const auto rawClient = test::Socks4Connect(port, raw.Address(), raw.Port());
    ASSERT_TRUE(rawClient && raw.Accept());
    const auto messenger = test::MessengerServer();
    ASSERT_NE(messenger, nullptr);
    const auto client = test::Socks4Connect(port, messenger->Address(), messenger->Port());
    QTcpSocket* serverSide = messenger->Accept();
    ASSERT_TRUE(client && serverSide);
    test::Write(*client, test::ProfileFrame("hello"));
    ASSERT_TRUE(test::ReadFrame(*serverSide));
    const QString tip = Tip(form);
    EXPECT_EQ(tip.section('\n', 2, 2), "Relaying 2 connections, 1 to the messenger");
    EXPECT_TRUE(
        QRegularExpression("^Profile last sent at \\d\\d:\\d\\d:\\d\\d$").match(tip.section('\n', 3)).hasMatch())
        << tip.toStdString();
}

// The tests run offscreen, where there is no notification area.
TEST_F(MainFormTrayTest, AMissingNotificationAreaIsSaidAtStartAndAtEveryIconTick) {
    WriteSettings("");
    LogCatcher log;
    MainForm form(desktop_, folder_.Path());
    form.Start();
    const QString warning = QString("%1 kestrelite.tray: %2").arg(QtWarningMsg).arg(NoTrayWarning);
    const QString windowInstead = QString("%1 kestrelite.tray: the profile window shows Kestrelite until there is a "
                                          "notification area")
                                      .arg(QtWarningMsg);
    EXPECT_EQ(log.Lines(), (QStringList{warning, windowInstead}));
    log.Clear();

    MainFormProbe::IconrTimer(form).setInterval(10);
    EXPECT_TRUE(WaitUntil([&] { return log.Lines().size() >= 3; }));
    EXPECT_EQ(log.Lines().mid(0, 3), (QStringList{warning, warning, warning}));
}

} // namespace
} // namespace kestrelite
