// The profile window against the running main object on loopback: it shows what reached the server after a
// capture and after a re-send, and its preview gives what a capture of the same template gives; the token card
// shows the values a capture shows.

#include <algorithm>
#include <memory>
#include <string>

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QTextEdit>
#include <QTimer>

#include "DialogFixture.h"
#include "support/FlapFrames.h"

namespace kestrelite {
namespace {

using test::ExpectedRequest;
using test::ProfileFrame;
using test::ReadFrame;
using test::WaitUntil;

class ProfileWindowTest : public test::DialogFixture {
protected:
    ProfileWindowTest() {
        test::WriteFile(Folder() / "quotes" / "one.txt", "Q1\r\n");
        // Centred profiles: the decorations apply in both the capture and the preview.
        test::WriteFile(Folder() / "settings.pro", SettingsText("", "one.txt", "0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n"));
    }

    ProfileWindow& OpenWindow() {
        Owner().ShowProfile();
        EXPECT_NE(Owner().Profile(), nullptr);
        return *Owner().Profile();
    }

    template <typename Widget> static Widget& Part(ProfileWindow& window, const char* name) {
        auto* part = window.findChild<Widget*>(name);
        EXPECT_NE(part, nullptr) << name;
        return *part;
    }
    static QString Text(ProfileWindow& window, const char* name) {
        return Part<QPlainTextEdit>(window, name).toPlainText();
    }
};

TEST_F(ProfileWindowTest, ShowsWhatReachedTheServerAfterACaptureAndAReSend) {
    std::string error;
    const std::uint16_t port = test::FreePort();
    ASSERT_TRUE(Main().StartListening(std::to_string(port), error)) << error;
    ProfileWindow& window = OpenWindow();
    QLabel& noneYet = Part<QLabel>(window, "noneyet");
    EXPECT_TRUE(noneYet.isVisible());
    EXPECT_TRUE(noneYet.text().contains(QString("SOCKS4 at 127.0.0.1 port %1").arg(port)))
        << noneYet.text().toStdString();

    const auto server = test::MessengerServer();
    ASSERT_NE(server, nullptr);
    const auto client = test::Socks4Connect(port, server->Address(), server->Port());
    QTcpSocket* serverSide = server->Accept();
    ASSERT_TRUE(client && serverSide);
    test::Write(*client, ProfileFrame("<b>%rq</b> here"));
    ASSERT_EQ(ReadFrame(*serverSide), ExpectedRequest(1, "<center><b>Q1</b> here"));
    ASSERT_TRUE(WaitUntil([&] { return Text(window, "sentsource") == "<center><b>Q1</b> here"; }))
        << Text(window, "sentsource").toStdString();
    EXPECT_FALSE(noneYet.isVisible());
    EXPECT_EQ(Text(window, "senttemplate"), "<b>%rq</b> here");
    const QString where = QString("to %1:%2").arg(server->Address().toString()).arg(server->Port());
    const QString captured = Part<QLabel>(window, "sentline").text();
    EXPECT_TRUE(captured.startsWith("Captured and sent ") && captured.contains(where)) << captured.toStdString();
    EXPECT_TRUE(captured.contains("the messenger's connection (port 5190)")) << captured.toStdString();

    // The preview rewrites the same template as the capture did, decorations and all; nothing more is sent.
    Part<QPlainTextEdit>(window, "previewinput").setPlainText("<b>%rq</b> here");
    EXPECT_EQ(Text(window, "previewsource"), Text(window, "sentsource"));
    Part<QPlainTextEdit>(window, "previewinput").setPlainText(QString(2000, 'x'));
    EXPECT_EQ(Text(window, "previewsource").size(), 1024);
    EXPECT_EQ(Part<QLabel>(window, "previewline").text(), "1024 of 1,024 bytes");
    EXPECT_FALSE(test::ReadExactly(*serverSide, 1, 200));

    Main().update();
    ASSERT_EQ(ReadFrame(*serverSide), ExpectedRequest(2, "<center><b>Q1</b> here"));
    EXPECT_TRUE(WaitUntil([&] { return Part<QLabel>(window, "sentline").text().startsWith("Re-sent "); }))
        << Part<QLabel>(window, "sentline").text().toStdString();
    EXPECT_EQ(Text(window, "sentsource"), "<center><b>Q1</b> here");

    // The connection ends: its profile goes from the window.
    client->close();
    EXPECT_TRUE(WaitUntil([&] { return noneYet.isVisible(); }));
}

// Without a notification area (as on the offscreen platform) the profile window is the program's face: it opens at
// start-up with the state at its top, and its Exit ends the event loop with status 0.
TEST_F(ProfileWindowTest, WithoutATrayTheWindowOpensAtStartAndExitEndsTheProgram) {
    Main().Start();
    ASSERT_NE(Owner().Profile(), nullptr);
    ProfileWindow& window = *Owner().Profile();
    EXPECT_TRUE(window.isVisible());
    EXPECT_EQ(Part<QLabel>(window, "state").text(),
              "Not listening: no port is set\nNo connections relayed now\nNo profile sent yet\n"
              "No notification area: this window stands in for the icon");
    std::string error;
    const std::uint16_t port = test::FreePort();
    ASSERT_TRUE(Main().StartListening(std::to_string(port), error)) << error;
    EXPECT_TRUE(WaitUntil([&] {
        return Part<QLabel>(window, "state").text().startsWith(QString("Listening on 127.0.0.1:%1\n").arg(port));
    }));

    QTimer::singleShot(0, [&] { Part<QPushButton>(window, "exit").click(); });
    EXPECT_EQ(QCoreApplication::exec(), 0);
}

TEST_F(ProfileWindowTest, TheTokenCardShowsTheValuesACaptureShows) {
    test::WriteFile(Folder() / "settings.pro", SettingsText("", "one.txt"));
    Main().Start();
    // The system values come from the worker, a moment after the start.
    ASSERT_TRUE(WaitUntil([&] { return !Main().TokenValue("%scm").empty(); }));
    std::string error;
    const std::uint16_t port = test::FreePort();
    ASSERT_TRUE(Main().StartListening(std::to_string(port), error)) << error;
    const auto server = test::MessengerServer();
    ASSERT_NE(server, nullptr);
    const auto client = test::Socks4Connect(port, server->Address(), server->Port());
    QTcpSocket* serverSide = server->Accept();
    ASSERT_TRUE(client && serverSide);
    const QStringList tokens{"%rq", "%sos", "%stm", "%scm", "%sms", "%ws"};
    test::Write(*client, ProfileFrame(tokens.join('|').toStdString()));
    ASSERT_TRUE(ReadFrame(*serverSide));
    ProfileWindow& window = OpenWindow();
    ASSERT_TRUE(WaitUntil([&] { return !Text(window, "sentsource").isEmpty(); }));
    const QStringList captured = Text(window, "sentsource").split('|');
    ASSERT_EQ(captured.size(), tokens.size());
    EXPECT_EQ(captured[0], "Q1");

    Owner().ShowSpecialCharacters();
    const QStringList card =
        Owner().SpecialCharactersWindow()->findChild<QTextEdit*>("list")->toPlainText().split('\n');
    for (qsizetype i = 0; i < tokens.size(); ++i) {
        SCOPED_TRACE(tokens[i].toStdString());
        const auto line =
            std::find_if(card.begin(), card.end(), [&](const QString& l) { return l.startsWith(tokens[i] + " = "); });
        ASSERT_NE(line, card.end());
        EXPECT_TRUE(line->endsWith(": " + captured[i])) << line->toStdString();
    }
}

} // namespace
} // namespace kestrelite
