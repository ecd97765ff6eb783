// What the main object tells through its tray icon: the tip's second line says where the proxy listens or why it
// does not, and a missing notification area is said on standard error once, at start-up. The main
// object runs on in-memory sockets, whose clock the icon timer runs on.

#include "shell/MainForm.h"

#include <functional>
#include <string>

#include <QLoggingCategory>
#include <QRegularExpression>
#include <QStringList>

#include <gtest/gtest.h>

#include "LogCatcher.h"
#include "MemoryMainForm.h"
#include "support/FlapFrames.h"
#include "support/MainFormProbe.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::LogCatcher;
using test::MemoryMainForm;
using test::ProxiedConnection;
using test::TemporaryFolder;
using test::TemporaryHome;

// The tray warning's exact text; the last test builds the expected log line from it.
constexpr const char* NoTrayWarning =
    "no notification area (system tray) was found; the icon appears once there is one";

class MainFormTrayTest : public ::testing::Test {
protected:
    void WriteSettings(const std::string& port) {
        // Unlike the other fixtures, the ninth line, the quote file's name, is left empty; the
        // proxy port stays on the seventh line.
        folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + port + "\r\n0\r\n\r\n");
    }

    // The tip has several lines, and the tests pick them out with QString::section. For example,
    // section('\n', 2) is the third line and every line after it.
    QString Tip(const MainForm& form) const { return MainFormProbe::Tray(form).ToolTip(); }

    TemporaryHome home_;
    TemporaryFolder folder_;
};

// The text of a port that is taken comes from the socket layer; MainFormTest sees the system's own.
TEST_F(MainFormTrayTest, TheTipSaysWhereTheProxyListensOrWhyNot) {
    // Taken is marked occupied in the in-memory sockets before every Start. So only the case whose
    // settings name 5555 fails, and its message comes from the socket layer.
    constexpr std::uint16_t Taken = 5555;
    const struct {
        const char* name;
        std::function<void()> prepare;
        QString secondLine;
    } cases[] = {
        {"listening", [&] { WriteSettings("1080"); }, "Listening on 127.0.0.1:1080"},
        {"port taken", [&] { WriteSettings(std::to_string(Taken)); },
         "Not listening: cannot listen on 127.0.0.1:5555: The bound address is already in use"},
        {"bad port", [&] { WriteSettings("abc"); }, "Not listening: \"abc\" is not a port number (1 to 65535)"},
        {"no port", [&] { WriteSettings(""); }, "Not listening: no port is set"},
        {"unreadable settings", [&] { folder_.Write("settings.pro/inside", ""); },
         "Not listening: settings.pro could not be read: it is a folder, not a file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // remove_all clears settings.pro whether an earlier case left a file there or the folder
        // the last case creates, so each case prepares from nothing.
        std::filesystem::remove_all(folder_.Path() / "settings.pro");
        c.prepare();
        MemoryMainForm main(folder_.Path());
        // The port is taken before Start, so the listener finds it occupied on its first try.
        main.Sockets().TakePort(Taken);
        main.Form().Start();
        EXPECT_EQ(Tip(main.Form()).section('\n', 0, 1), "Kestrelite 8.0\n" + c.secondLine);
    }
}

TEST_F(MainFormTrayTest, TheTipAndTheIconFollowStartAndStopFromTheOptions) {
    // With an empty port, Start does not listen, so the icon begins with the NotListening look.
    WriteSettings("");
    MemoryMainForm main(folder_.Path());
    MainForm& form = main.Form();
    form.Start();
    std::string error;
    EXPECT_EQ(MainFormProbe::Tray(form).Look(), IconLook::NotListening);
    // Starting from the options changes the tip's second line and the icon's look together.
    ASSERT_TRUE(form.StartListening("1081", error)) << error;
    EXPECT_EQ(Tip(form).section('\n', 0, 1), "Kestrelite 8.0\nListening on 127.0.0.1:1081");
    EXPECT_EQ(MainFormProbe::Tray(form).Look(), IconLook::Listening);
    form.StopListening();
    EXPECT_EQ(Tip(form).section('\n', 0, 1), "Kestrelite 8.0\nNot listening: stopped in Options");
    // 70000 is above 65535, so StartListening fails and fills error. The tip then shows the range
    // message, and the icon keeps its NotListening look.
    EXPECT_FALSE(form.StartListening("70000", error));
    EXPECT_EQ(Tip(form).section('\n', 0, 1),
              "Kestrelite 8.0\nNot listening: \"70000\" is not a port number (1 to 65535)");
    EXPECT_EQ(MainFormProbe::Tray(form).Look(), IconLook::NotListening);
}

TEST_F(MainFormTrayTest, TheTipCountsTheConnectionsAndSaysWhenAProfileWasLastSent) {
    WriteSettings("1080");
    MemoryMainForm main(folder_.Path());
    main.Form().Start();
    // section('\n', 2) here yields both the count line and the profile line, joined by a newline.
    EXPECT_EQ(Tip(main.Form()).section('\n', 2), "No connections relayed now\nNo profile sent yet");

    // One plain connection to port 80 and one messenger connection, so the count line later reads
    // 2 connections, 1 to the messenger.
    const ProxiedConnection raw = main.Connect(0x0A000006, 80);
    const ProxiedConnection messenger = main.ConnectToMessenger();
    ASSERT_TRUE(raw.client && messenger.client);
    messenger.client->Deliver(test::ProfileFrame("hello"));
    ASSERT_TRUE(main.ReceiveProfile(*messenger.server, "hello"));
    // The profile has reached the server, but the tip is only redone after StatusDelay on the test
    // clock.
    EXPECT_EQ(Tip(main.Form()).section('\n', 3), "No profile sent yet") << "the tip follows a moment later";
    main.AdvanceClock(MainForm::StatusDelay);
    const QString tip = Tip(main.Form());
    EXPECT_EQ(tip.section('\n', 2, 2), "Relaying 2 connections, 1 to the messenger");
    // Only the hh:mm:ss shape is checked, since the time shown comes from the clock and not from
    // the test.
    EXPECT_TRUE(
        QRegularExpression("^Profile last sent at \\d\\d:\\d\\d:\\d\\d$").match(tip.section('\n', 3)).hasMatch())
        << tip.toStdString();
}

// The tests run offscreen, where there is no notification area.
TEST_F(MainFormTrayTest, AMissingNotificationAreaIsSaidOnceAtStart) {
    WriteSettings("");
    LogCatcher log;
    MemoryMainForm main(folder_.Path());
    main.Form().Start();
    // Each caught line reads as the message type's number, the category, then the text. Start must
    // log exactly these two warnings, in this order.
    const QString warning = QString("%1 kestrelite.tray: %2").arg(QtWarningMsg).arg(NoTrayWarning);
    const QString windowInstead = QString("%1 kestrelite.tray: the profile window shows Kestrelite until there is a "
                                          "notification area")
                                      .arg(QtWarningMsg);
    EXPECT_EQ(log.Lines(), (QStringList{warning, windowInstead}));
    // Cleared so the next check sees only what the timer ticks log.
    log.Clear();

    // The icon timer looks again at every tick, silently while there is still none.
    main.AdvanceClock(3 * MainForm::IconrInterval);
    EXPECT_EQ(log.Lines(), QStringList{});
    EXPECT_TRUE(main.Form().StatusText().ends_with("\nNo notification area: this window stands in for the icon"));
}

} // namespace
} // namespace kestrelite
