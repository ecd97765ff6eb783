// The whole program started twice: a second start of the same program folder says so and ends with status 1,
// having asked the running one for its profile window; a program of another folder runs beside it.

#include <filesystem>
#include <memory>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>

#include <gtest/gtest.h>

#include "support/Loopback.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::FreePort;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;
namespace fs = std::filesystem;

// A program folder with a copy of the program and settings that listen on port.
struct ProgramFolder {
    explicit ProgramFolder(std::uint16_t port) : port(port) {
        fs::copy_file(KESTRELITE_EXECUTABLE, Program());
        folder.Write("settings.pro", "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(port) + "\r\n0\r\n\r\n");
    }
    fs::path Program() const { return folder.Path() / "kestrelite"; }

    TemporaryFolder folder;
    std::uint16_t port;
};

bool Accepts(std::uint16_t port) {
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    return socket.waitForConnected(200);
}

class ProgramInstanceTest : public ::testing::Test {
protected:
    ProgramInstanceTest() { home_.Replace("XDG_RUNTIME_DIR", runtime_.Path()); }

    ~ProgramInstanceTest() override {
        for (auto& process : processes_) {
            process->terminate();
            process->waitForFinished(10000);
        }
    }

    // Starts the program of a folder, with the shell's messages on.
    QProcess& Start(const ProgramFolder& folder) {
        auto& process = *processes_.emplace_back(std::make_unique<QProcess>());
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.insert("QT_LOGGING_RULES", "kestrelite.tray.info=true");
        process.setProcessEnvironment(environment);
        process.setProgram(QString::fromStdString(folder.Program().string()));
        process.start();
        EXPECT_TRUE(process.waitForStarted(5000));
        return process;
    }

    TemporaryFolder runtime_;
    TemporaryHome home_;
    std::vector<std::unique_ptr<QProcess>> processes_;
};

TEST_F(ProgramInstanceTest, ASecondStartOfTheSameFolderOpensTheRunningOnesProfileWindowAndEnds) {
    const ProgramFolder first(FreePort());
    const ProgramFolder other(FreePort());
    QProcess& running = Start(first);
    ASSERT_TRUE(WaitUntil([&] { return Accepts(first.port); }, 15000)) << "the first program never listened";
    QProcess& beside = Start(other);
    ASSERT_TRUE(WaitUntil([&] { return Accepts(other.port); }, 15000)) << "another folder's program did not run";

    QProcess& second = Start(first);
    ASSERT_TRUE(second.waitForFinished(15000)) << "the second start kept running";
    EXPECT_EQ(second.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(second.exitCode(), 1);
    EXPECT_EQ(QString::fromLocal8Bit(second.readAllStandardError()), "Kestrelite is already running\n");

    QString said;
    EXPECT_TRUE(WaitUntil(
        [&] {
            said += QString::fromLocal8Bit(running.readAllStandardError());
            return said.contains("asked for the profile window");
        },
        10000))
        << said.toStdString();
    EXPECT_FALSE(QString::fromLocal8Bit(beside.readAllStandardError()).contains("asked for the profile window"));
    EXPECT_EQ(running.state(), QProcess::Running);
    EXPECT_EQ(beside.state(), QProcess::Running);
}

} // namespace
} // namespace kestrelite
