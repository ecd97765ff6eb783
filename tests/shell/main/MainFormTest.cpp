#include "shell/MainForm.h"

#include <future>

#include <sys/socket.h>

#include <QLocale>
#include <QProcess>
#include <QTimer>

#include <gtest/gtest.h>

#include "platform/window/Desktop.h"
#include "support/FlapFrames.h"
#include "support/Loopback.h"
#include "support/MainFormProbe.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::ExpectedRequest;
using test::FlapSequence;
using test::FreePort;
using test::MessengerServer;
using test::ProfileFrame;
using test::ReadExactly;
using test::ReadFrame;
using test::Server;
using test::SetInfoFrame;
using test::Socks4Connect;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::Tlv;
using test::WaitUntil;
using test::Write;

class MainFormTest : public ::testing::Test {
protected:
    MainFormTest() { folder_.Write("quotes/one.txt", "Q1\r\n"); }

    const std::filesystem::path& Folder() const { return folder_.Path(); }

    void WriteSettings(const std::string& port) {
        folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + port + "\r\n0\r\none.txt\r\n");
    }

    // Starts the main object listening on a free port.
    MainForm& StartListening() {
        proxyPort_ = FreePort();
        WriteSettings(std::to_string(proxyPort_));
        form_ = std::make_unique<MainForm>(desktop_, Folder());
        form_->Start();
        EXPECT_EQ(form_->Listening(), 1);
        return *form_;
    }

    // One client connection through the proxy to the messenger server, with the server's side of it.
    struct Connection {
        std::unique_ptr<QTcpSocket> client;
        QTcpSocket* server = nullptr;
    };
    Connection Connect(Server& server) {
        Connection c;
        c.client = Socks4Connect(proxyPort_, server.Address(), server.Port());
        c.server = server.Accept();
        return c;
    }

    TemporaryHome home_; // keeps the program's per-user files (registry store, start-up entry) inside the test
    TemporaryFolder folder_;
    std::uint16_t proxyPort_ = 0;
    Desktop desktop_;
    std::unique_ptr<MainForm> form_;
};

TEST_F(MainFormTest, RelaysRawBytesBetweenAClientAndAServerOnThePortOfItsSettings) {
    StartListening();
    Server server;
    auto client = Socks4Connect(proxyPort_, server.Address(), server.Port());
    ASSERT_NE(client, nullptr);
    QTcpSocket* far = server.Accept();
    ASSERT_NE(far, nullptr);
    Write(*client, "hello");
    EXPECT_EQ(ReadExactly(*far, 5), "hello");
    Write(*far, "world!");
    EXPECT_EQ(ReadExactly(*client, 6), "world!");
}

TEST_F(MainFormTest, WithoutAPortSettingNothingListens) {
    MainForm form(desktop_, Folder());
    form.Start();
    EXPECT_EQ(form.Listening(), 0);
    EXPECT_FALSE(MainFormProbe::Proxy(form).IsListening());
}

TEST_F(MainFormTest, AListenerThatCannotStartIsReportedAndListeningStaysZero) {
    for (const bool portTaken : {true, false}) {
        SCOPED_TRACE(portTaken);
        Server occupant;
        WriteSettings(portTaken ? std::to_string(occupant.Port()) : "not a port");
        Desktop desktop;
        MainForm form(desktop, Folder());
        QStringList notices;
        QObject::connect(&form, &MainForm::Notice, [&](const QString& text) { notices << text; });
        form.Start();
        EXPECT_EQ(form.Listening(), 0);
        ASSERT_EQ(notices.size(), 1);
        EXPECT_TRUE(notices[0].startsWith("Kestrelite is not listening: ")) << notices[0].toStdString();
    }
}

TEST_F(MainFormTest, CapturedProfileReachesTheServerRewrittenAndRenumbered) {
    StartListening();
    const auto server = MessengerServer();
    ASSERT_NE(server, nullptr);
    Connection c = Connect(*server);
    ASSERT_NE(c.client, nullptr);
    ASSERT_NE(c.server, nullptr);

    Write(*c.client, ProfileFrame("Hi %rq") + Bytes{'*', 5, 0x33, 0x33, 0, 1, 'x'});
    EXPECT_EQ(ReadFrame(*c.server), ExpectedRequest(1, "Hi Q1"));
    EXPECT_EQ(ReadFrame(*c.server), (Bytes{'*', 5, 0, 2, 0, 1, 'x'}));

    Write(*c.server, Bytes{'*', 1, 0x70, 0x00, 0, 2, 'o', 'k'});
    const auto toClient = ReadFrame(*c.client);
    ASSERT_TRUE(toClient);
    EXPECT_EQ(FlapSequence(*toClient), 1);
}

// The memory sizes a profile shows carry the decimal separator of the user's number format; a German user sees
// commas.
TEST_F(MainFormTest, SystemValuesShowTheDecimalSeparatorOfTheUsersLocale) {
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    struct RestoreLocale {
        QLocale locale;
        ~RestoreLocale() { QLocale::setDefault(locale); }
    } restore{before};
    proxyPort_ = FreePort();
    WriteSettings(std::to_string(proxyPort_));
    MainForm form(desktop_, Folder());
    MainFormProbe::SetSystemRoot(form, std::string(KESTRELITE_SYSINFO_FIXTURES) + "/desktop");
    form.Start();
    ASSERT_EQ(form.Listening(), 1);
    ASSERT_TRUE(WaitUntil([&] { return !MainFormProbe::FormWorker(form).IsBusy(); })); // SetVars has finished

    const auto server = MessengerServer();
    ASSERT_NE(server, nullptr);
    Connection c = Connect(*server);
    ASSERT_TRUE(c.server);
    Write(*c.client, ProfileFrame("%sfm|%stm|%sum|%svm MB"));
    EXPECT_EQ(ReadFrame(*c.server), ExpectedRequest(1, "256,2|7861,2|7605|8227,7 MB"));
}

TEST_F(MainFormTest, RefreshResendsEachProfileThatShowsChangingValuesOnce) {
    MainForm& form = StartListening();
    const auto server = MessengerServer();
    ASSERT_NE(server, nullptr);
    Connection quoting1 = Connect(*server);
    Connection quoting2 = Connect(*server);
    Connection plain = Connect(*server);
    ASSERT_TRUE(quoting1.server && quoting2.server && plain.server);
    Write(*quoting1.client, ProfileFrame("one %rq"));
    Write(*quoting2.client, ProfileFrame("two %RQ %rq"));
    Write(*plain.client, ProfileFrame("no tokens"));
    ASSERT_TRUE(ReadFrame(*quoting1.server));
    ASSERT_TRUE(ReadFrame(*quoting2.server));
    ASSERT_TRUE(ReadFrame(*plain.server));

    form.update();
    EXPECT_EQ(ReadFrame(*quoting1.server), ExpectedRequest(2, "one Q1"));
    EXPECT_EQ(ReadFrame(*quoting2.server), ExpectedRequest(2, "two %RQ Q1"));
    // Nothing more comes: one request per slot, none for a profile without changing values.
    EXPECT_FALSE(ReadExactly(*quoting1.server, 1, 500));
    EXPECT_FALSE(ReadExactly(*plain.server, 1, 10));
}

// However a connection ends, the profile it captured goes with it: the next connection in the same slot, here
// a plain one to an unrelated server, receives nothing at the next refresh but its own client's bytes.
TEST_F(MainFormTest, AProfileNeverReachesTheNextConnectionInItsSlot) {
    enum class End { ClientClose, ServerClose, ServerReset, StopThenStart };
    const struct {
        const char* name;
        End end;
    } cases[] = {
        {"client close", End::ClientClose},
        {"server close", End::ServerClose},
        {"server reset", End::ServerReset},
        {"Stop then Start", End::StopThenStart},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        MainForm& form = StartListening(); // a main object of its own, with slot numbers from 1
        const Ots& proxy = MainFormProbe::Proxy(form);
        const auto messenger = MessengerServer();
        ASSERT_NE(messenger, nullptr);
        Connection first = Connect(*messenger);
        ASSERT_TRUE(first.client && first.server);
        ASSERT_EQ(proxy.Slot(1).DestPort, 5190);
        Write(*first.client, ProfileFrame("first user %rq"));
        ASSERT_EQ(ReadFrame(*first.server), ExpectedRequest(1, "first user Q1"));

        switch (c.end) {
        case End::ClientClose:
            first.client->close();
            break;
        case End::ServerClose:
            first.server->close();
            break;
        case End::ServerReset: {
            // A zero linger time makes the close a reset, which the proxy reads as an error.
            const linger abortive{1, 0};
            ASSERT_EQ(setsockopt(static_cast<int>(first.server->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abortive,
                                 sizeof abortive),
                      0);
            first.server->abort();
            break;
        }
        case End::StopThenStart: {
            ProgramControl& control = form;
            control.StopListening();
            std::string error;
            ASSERT_TRUE(control.StartListening(std::to_string(proxyPort_), error)) << error;
            break;
        }
        }
        ASSERT_TRUE(WaitUntil([&] { return proxy.HighestSlot() == 0 || proxy.Slot(1).DestPort == 0; }));

        Server plain;
        auto raw = Socks4Connect(proxyPort_, plain.Address(), plain.Port());
        ASSERT_NE(raw, nullptr);
        QTcpSocket* far = plain.Accept();
        ASSERT_NE(far, nullptr);
        ASSERT_EQ(proxy.Slot(1).DestPort, plain.Port()); // the slot of the connection that ended
        Write(*raw, "raw bytes");
        ASSERT_EQ(ReadExactly(*far, 9), "raw bytes");

        // A live messenger connection in another slot shows when the refresh has sent its re-sends.
        Connection witness = Connect(*messenger);
        ASSERT_TRUE(witness.client && witness.server);
        Write(*witness.client, ProfileFrame("witness %rq"));
        ASSERT_EQ(ReadFrame(*witness.server), ExpectedRequest(1, "witness Q1"));
        form.update();
        EXPECT_EQ(ReadFrame(*witness.server), ExpectedRequest(2, "witness Q1"));
        EXPECT_FALSE(ReadExactly(*far, 1, 300));
    }
}

TEST_F(MainFormTest, AnUpdateWhileTheWorkerIsBusyWaitsForTheWinTimer) {
    MainForm& form = StartListening();
    const auto server = MessengerServer();
    ASSERT_NE(server, nullptr);
    Connection c = Connect(*server);
    ASSERT_TRUE(c.server);
    Write(*c.client, ProfileFrame("%rq"));
    ASSERT_TRUE(ReadFrame(*c.server));
    ASSERT_TRUE(WaitUntil([&] { return !MainFormProbe::FormWorker(form).IsBusy(); })); // SetVars has finished

    // Hold the worker with a method that waits for the test.
    struct Blocker : WorkerTarget {
        std::promise<void> release;
        bool InvokeOnWorker(const std::string&, int) override {
            release.get_future().wait();
            return true;
        }
    } blocker;
    ASSERT_TRUE(MainFormProbe::FormWorker(form).RunOnWorker(blocker, "Block", 0));
    form.update();
    EXPECT_TRUE(MainFormProbe::WinTimer(form).isActive());
    EXPECT_EQ(form.ValuesReady(), 1);
    EXPECT_FALSE(ReadExactly(*c.server, 1, 300));

    blocker.release.set_value();
    const auto resent = ReadFrame(*c.server, 3 * MainForm::WinInterval);
    ASSERT_TRUE(resent);
    EXPECT_EQ(FlapSequence(*resent), 2);
    EXPECT_TRUE(MainFormProbe::WinTimer(form).isActive()); // it keeps re-sending every 4 seconds until the next update
    form.update();
    EXPECT_FALSE(MainFormProbe::WinTimer(form).isActive());
}

TEST_F(MainFormTest, EverySeventhIconTickRescansAndRefreshes) {
    MainForm& form = StartListening();
    const auto server = MessengerServer();
    ASSERT_NE(server, nullptr);
    Connection c = Connect(*server);
    ASSERT_TRUE(c.server);
    Write(*c.client, ProfileFrame("%rq"));
    ASSERT_TRUE(ReadFrame(*c.server));

    // Six ticks only put the icon back; the seventh refreshes. Fourteen ticks at a short interval: two re-sends.
    int ticks = 0;
    QObject::connect(&MainFormProbe::IconrTimer(form), &QTimer::timeout, [&] {
        if (++ticks == 2 * MainForm::RescanEvery) {
            MainFormProbe::IconrTimer(form).stop();
        }
    });
    MainFormProbe::IconrTimer(form).setInterval(20);
    ASSERT_TRUE(WaitUntil([&] { return !MainFormProbe::IconrTimer(form).isActive(); }));
    const auto first = ReadFrame(*c.server, 3 * MainForm::WinInterval);
    const auto second = ReadFrame(*c.server, 3 * MainForm::WinInterval);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(FlapSequence(*first), 2);
    EXPECT_EQ(FlapSequence(*second), 3);
    EXPECT_FALSE(ReadExactly(*c.server, 1, 300));
}

TEST_F(MainFormTest, TheProgramStartsFromItsFolderAndStopsOnSigterm) {
    const std::filesystem::path program = Folder() / "kestrelite";
    std::filesystem::copy_file(KESTRELITE_EXECUTABLE, program);
    const std::uint16_t port = FreePort();
    WriteSettings(std::to_string(port));
    QProcess process;
    process.setProgram(QString::fromStdString(program.string()));
    process.start();
    ASSERT_TRUE(process.waitForStarted(5000));
    QTcpSocket probe;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (probe.state() == QAbstractSocket::UnconnectedState) {
                probe.connectToHost(QHostAddress::LocalHost, port);
            }
            return probe.state() == QAbstractSocket::ConnectedState;
        },
        10000));
    process.terminate(); // SIGTERM
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

} // namespace
} // namespace kestrelite
