// The whole program serves the user who runs it only: a SOCKS4 client of another user (curl started through setpriv
// as nobody) is closed without a grant, and said once on standard error however often it tries; the same client
// of the program's own user is granted and reaches its server.

#include <filesystem>
#include <string>

#include <unistd.h>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "support/Loopback.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::FreePort;
using test::Server;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;
namespace fs = std::filesystem;

constexpr const char* Nobody = "65534";

// curl asking the proxy by SOCKS4 for server, as the given user through setpriv, or as this process's own user.
QStringList Curl(const QString& curl, std::uint16_t proxyPort, const Server& server) {
    return {curl,
            "-s",
            "-o",
            "/dev/null",
            "--max-time",
            "5",
            "--socks4",
            QString("127.0.0.1:%1").arg(proxyPort),
            QString("http://127.0.0.1:%1/").arg(server.Port())};
}

TEST(ForeignUserTest, AClientOfAnotherUserIsClosedWithoutAGrantAndSaidOnce) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "only root can start a client as another user";
    }
    const QString setpriv = QStandardPaths::findExecutable("setpriv");
    const QString curl = QStandardPaths::findExecutable("curl");
    if (setpriv.isEmpty() || curl.isEmpty()) {
        GTEST_SKIP() << "setpriv (util-linux) and curl are needed to run a client as another user";
    }
    TemporaryHome home;
    TemporaryFolder runtime;
    home.Replace("XDG_RUNTIME_DIR", runtime.Path());
    TemporaryFolder folder;
    const std::uint16_t port = FreePort();
    fs::copy_file(KESTRELITE_EXECUTABLE, folder.Path() / "kestrelite");
    folder.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(port) + "\r\n0\r\n\r\n");
    QProcess program;
    program.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    program.start(QString::fromStdString((folder.Path() / "kestrelite").string()), {});
    ASSERT_TRUE(program.waitForStarted(5000));
    ASSERT_TRUE(WaitUntil([&] {
        QTcpSocket probe;
        probe.connectToHost(QHostAddress::LocalHost, port);
        return probe.waitForConnected(200);
    })) << "the program did not listen";

    Server server;
    for (int attempt = 0; attempt < 2; ++attempt) {
        SCOPED_TRACE(attempt);
        QProcess foreign;
        foreign.start(setpriv, QStringList{"--reuid", Nobody, "--regid", Nobody, "--clear-groups", "--"} +
                                   Curl(curl, port, server));
        ASSERT_TRUE(foreign.waitForFinished(10000));
        EXPECT_NE(foreign.exitCode(), 0) << "the proxy served another user's client";
        EXPECT_EQ(server.Accept(200), nullptr) << "another user's client reached its server";
    }

    QProcess own;
    const QStringList command = Curl(curl, port, server);
    own.start(command.front(), command.mid(1));
    QTcpSocket* reached = server.Accept();
    EXPECT_NE(reached, nullptr) << "the proxy did not serve its own user's client";
    if (reached != nullptr) {
        reached->close(); // curl ends at once with an empty reply
    }
    own.waitForFinished(10000);

    program.terminate();
    ASSERT_TRUE(program.waitForFinished(10000));
    const QString said = QString::fromLocal8Bit(program.readAllStandardError());
    EXPECT_EQ(said.count("closed a connection from another user (uid 65534)"), 1) << said.toStdString();
}

} // namespace
} // namespace kestrelite
