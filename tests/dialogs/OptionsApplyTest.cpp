// Apply on a running program: the new settings are in force before the refresh that Apply asks for (a player on
// the private session bus, a messenger connection through the proxy on loopback), a changed port moves the
// listener only when the new one opens, and the window keeps its size.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTcpSocket>
#include <QUrl>

#include "OptionsFixture.h"
#include "platform/window/Desktop.h"
#include "sources/PlayerProbe.h"
#include "support/FakePlayer.h"
#include "support/FlapFrames.h"
#include "support/MusicTools.h"

namespace kestrelite {
namespace {

using test::ReadFile;
using test::WaitUntil;
using test::WriteFile;

class OptionsApplyTest : public test::OptionsFixture {
protected:
    /// Starts the program listening on a free port of its settings.
    std::uint16_t StartListening() {
        const std::uint16_t port = test::FreePort();
        WriteFile(Folder() / "settings.pro", SettingsText(std::to_string(port), ""));
        Main().Start();
        EXPECT_EQ(Main().ListeningPort(), port);
        return port;
    }
};

// Switching "Read ID3 Tags" on while a song plays: the profile that Apply's refresh sends carries the file's tag,
// not an empty title nor the player's.
TEST_F(OptionsApplyTest, ReadId3TagsSwitchedOnWhileASongPlaysSendsTheFilesTag) {
    if (const std::string missing = test::MissingTools("sox lame id3v2"); !missing.empty()) {
        GTEST_SKIP() << "not installed: " << missing << "(scripts/deps.sh installs them)";
    }
    const test::TemporaryFolder music;
    const std::string song = test::MakeMusicFile(
        music.Path(), "song.mp3", "lame --quiet tone.wav song.mp3 && id3v2 -t 'File Title' -a 'File Artist' song.mp3");
    ASSERT_FALSE(song.empty());
    const std::uint16_t port = StartListening();
    test::FakePlayer player(
        "kestreliteapply", "Playing",
        test::Song("Band", "Song", 187000000, QUrl::fromLocalFile(QString::fromStdString(song)).toString()));
    ASSERT_TRUE(player.Run());
    ASSERT_TRUE(WaitUntil([&] { return FindPlayer(Windows()) != 0; }));

    std::optional<test::MessengerLink> link = test::OpenMessengerLink(port);
    ASSERT_TRUE(link.has_value());
    test::Write(*link->client, test::ProfileFrame("%wt|%war"));
    ASSERT_TRUE(test::ReceiveProfile(*link->far, "Band - Song|"));

    Open();
    Find<QCheckBox>("rid").setChecked(true);
    Find<QPushButton>("apply").click();
    EXPECT_TRUE(test::ReceiveProfile(*link->far, "File Title|File Artist"));
}

TEST_F(OptionsApplyTest, ApplyMovesTheListenerToANewPortAndKeepsTheOldOneWhenTheNewCannotOpen) {
    const std::uint16_t first = StartListening();
    Open();
    const QLabel& reason = Find<QLabel>("listenError");

    // Another program holds the port asked for: the proxy goes on where it was, and says why.
    const test::Server taken;
    ASSERT_TRUE(taken.Listening());
    Find<QLineEdit>("port").setText(QString::number(taken.Port()));
    Find<QPushButton>("apply").click();
    EXPECT_EQ(Main().ListeningPort(), first);
    EXPECT_EQ(Main().Listening(), 1);
    EXPECT_TRUE(reason.isVisibleTo(Owner().Options()));
    EXPECT_TRUE(reason.text().startsWith(
        QString("Still listening on %1: cannot listen on 127.0.0.1:%2").arg(first).arg(taken.Port())))
        << reason.text().toStdString();
    EXPECT_EQ(Main().CurrentSettings().Port, std::to_string(taken.Port())) << "the next start tries it again";
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, first);
    EXPECT_TRUE(client.waitForConnected(5000)) << "the old listener still answers";
    test::RunFor(100); // the proxy takes the connection in

    const std::uint16_t second = test::FreePort();
    Find<QLineEdit>("port").setText(QString::number(second));
    Find<QPushButton>("apply").click();
    EXPECT_EQ(Main().ListeningPort(), second);
    EXPECT_TRUE(reason.isHidden());
    EXPECT_EQ(Find<QPushButton>("onoff").text(), " &Stop ");
    test::RunFor(100);
    EXPECT_EQ(client.state(), QAbstractSocket::ConnectedState) << "open connections stay";
    QTcpSocket late;
    late.connectToHost(QHostAddress::LocalHost, first);
    EXPECT_FALSE(late.waitForConnected(2000)) << "the old port is given up";
}

TEST_F(OptionsApplyTest, ApplyWithAPortThatIsNoPortKeepsTheListenerAndTheSavedPort) {
    const std::uint16_t port = StartListening();
    Open();
    Find<QLineEdit>("port").setText("abc");
    Find<QPushButton>("apply").click();
    EXPECT_EQ(Main().ListeningPort(), port);
    EXPECT_EQ(Main().Listening(), 1);
    EXPECT_EQ(Main().CurrentSettings().Port, std::to_string(port));
    EXPECT_TRUE(Main().StatusText().starts_with("Listening on 127.0.0.1:" + std::to_string(port) + "\n"));

    // Asked of the program itself, text that is no port is refused and the listener goes on as it was.
    std::string error;
    EXPECT_FALSE(Main().StartListening("abc", error));
    EXPECT_EQ(error, "\"abc\" is not a port number (1 to 65535)");
    EXPECT_EQ(Main().ListeningPort(), port);
    EXPECT_EQ(Main().Listening(), 1);
    EXPECT_TRUE(Main().StatusText().starts_with("Listening on 127.0.0.1:" + std::to_string(port) + "\n"));
}

// A window that changed its size under the mouse would make the next click miss: it grows only when a message
// needs the room, and never shrinks back.
TEST_F(OptionsApplyTest, TheWindowKeepsItsSizeAfterApply) {
    OptionsDialog& dialog = Open();
    ASSERT_TRUE(WaitUntil([&] { return dialog.isVisible(); }));
    const QSize opened = dialog.size();
    Find<QLineEdit>("port").setText("2000");
    Find<QPushButton>("apply").click();
    test::RunFor(50);
    EXPECT_EQ(dialog.size(), opened);

    Find<QLineEdit>("port").setText("abc");
    Find<QPushButton>("apply").click();
    test::RunFor(50);
    const QSize withReason = dialog.size();
    EXPECT_GE(withReason.height(), opened.height());
    EXPECT_EQ(withReason.width(), opened.width());

    Find<QLineEdit>("port").setText("2001");
    Find<QPushButton>("apply").click();
    test::RunFor(50);
    EXPECT_EQ(dialog.size(), withReason);
}

} // namespace
} // namespace kestrelite
