// The main object end to end, on the services the program gives it: real loopback sockets and a real listener,
// and the program itself started from its folder.

#include "shell/MainForm.h"

#include <QProcess>

#include <gtest/gtest.h>

#include "platform/window/Desktop.h"
#include "support/Loopback.h"
#include "support/MainFormProbe.h"
#include "support/NativeServices.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::FreePort;
using test::ReadExactly;
using test::Server;
using test::Socks4Connect;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;
using test::Write;

class MainFormTest : public ::testing::Test {
protected:
    // Each test gets its own quote file, named by the last line of the settings that WriteSettings
    // writes.
    MainFormTest() { folder_.Write("quotes/one.txt", "Q1\r\n"); }

    const std::filesystem::path& Folder() const { return folder_.Path(); }

    // The settings are CRLF-separated lines: six zeros, the proxy port on the seventh line, a
    // zero, then the quote file's name. An empty port leaves the seventh line blank.
    void WriteSettings(const std::string& port) {
        folder_.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + port + "\r\n0\r\none.txt\r\n");
    }

    // Starts the main object listening on a free port.
    MainForm& StartListening() {
        // The port is chosen and written into the settings before the main object is built and
        // started, so Start reads it and listens there.
        proxyPort_ = FreePort();
        WriteSettings(std::to_string(proxyPort_));
        form_ = std::make_unique<MainForm>(desktop_, services_.Services(), Folder());
        form_->Start();
        // Listening() reads 1 once the listener is up; the failure cases below expect 0.
        EXPECT_EQ(form_->Listening(), 1);
        return *form_;
    }

    TemporaryHome home_; // keeps the program's per-user files (registry store, start-up entry) inside the test
    TemporaryFolder folder_;
    std::uint16_t proxyPort_ = 0;
    Desktop desktop_;
    test::NativeServices services_;
    // Declared last, so it is destroyed before the desktop and services it was built on.
    std::unique_ptr<MainForm> form_;
};

TEST_F(MainFormTest, RelaysRawBytesBetweenAClientAndAServerOnThePortOfItsSettings) {
    StartListening();
    Server server;
    // Socks4Connect asks the proxy for a connection to the test server; Accept then returns the
    // far end the proxy opened for it.
    auto client = Socks4Connect(proxyPort_, server.Address(), server.Port());
    ASSERT_NE(client, nullptr);
    QTcpSocket* far = server.Accept();
    ASSERT_NE(far, nullptr);
    Write(*client, "hello");
    // The lengths read, 5 and 6, are the exact sizes of "hello" and "world!", so each read waits
    // for the whole relayed text.
    EXPECT_EQ(ReadExactly(*far, 5), "hello");
    Write(*far, "world!");
    EXPECT_EQ(ReadExactly(*client, 6), "world!");
}

// The reason comes from the system's own listener: the notice, and the tray tip's second line, say it.
TEST_F(MainFormTest, AListenerThatCannotStartIsReportedAndListeningStaysZero) {
    // The occupant holds its port open for the whole loop, so the first case's listen fails with
    // the system's own error text.
    Server occupant;
    const struct {
        const char* name;
        std::string port;
        QString reason;
    } cases[] = {
        {"port taken", std::to_string(occupant.Port()),
         QString("cannot listen on 127.0.0.1:%1: Address already in use").arg(occupant.Port())},
        {"not a port", "not a port", "\"not a port\" is not a port number (1 to 65535)"},
    };
    // Each case builds its own desktop and main object, so notices and tip text never carry from
    // one case into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WriteSettings(c.port);
        Desktop desktop;
        MainForm form(desktop, services_.Services(), Folder());
        QStringList notices;
        QObject::connect(&form, &MainForm::Notice, [&](const QString& text) { notices << text; });
        form.Start();
        EXPECT_EQ(form.Listening(), 0);
        // Start must emit exactly one Notice, and its text must hold the same reason the tip
        // shows.
        EXPECT_EQ(notices, QStringList{"Kestrelite is not listening: " + c.reason});
        // section('\n', 0, 1) keeps only the tip's first two lines, the title and the listening
        // line.
        EXPECT_EQ(MainFormProbe::Tray(form).ToolTip().section('\n', 0, 1),
                  "Kestrelite 8.0\nNot listening: " + c.reason);
    }
}

TEST_F(MainFormTest, TheProgramStartsFromItsFolderAndStopsOnSigterm) {
    const std::filesystem::path program = Folder() / "kestrelite";
    // The built program is copied into the temporary folder so that it starts from a folder
    // holding the settings written next.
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
            // A connect attempt that fails drops the socket back to unconnected, so each poll
            // retries until the program's listener accepts, within 10000 ms.
            if (probe.state() == QAbstractSocket::UnconnectedState) {
                probe.connectToHost(QHostAddress::LocalHost, port);
            }
            return probe.state() == QAbstractSocket::ConnectedState;
        },
        10000));
    // terminate() sends SIGTERM here. A normal exit with code 0 shows the program handled the
    // signal instead of being killed by it.
    process.terminate(); // SIGTERM
    ASSERT_TRUE(process.waitForFinished(10000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 0);
}

} // namespace
} // namespace kestrelite
