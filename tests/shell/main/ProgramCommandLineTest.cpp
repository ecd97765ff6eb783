// The whole program's command line and log: --help and --version answer and end, anything unknown ends with
// status 2, and the log of connections and captures is quiet unless asked for, and never holds profile text or
// quotes.

#include <filesystem>
#include <string>

#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>

#include <gtest/gtest.h>

#include "support/FlapFrames.h"
#include "support/Loopback.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::FreePort;
using test::MessengerServer;
using test::ProfileFrame;
using test::ReadFrame;
using test::Socks4Connect;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;
using test::Write;
namespace fs = std::filesystem;

// Each test gets its own runtime folder, home and program folder, a port of its own and one
// process. The destructor's body runs before the members are destroyed, so the program is stopped
// before the folders it runs from and writes into are removed.
class ProgramCommandLineTest : public ::testing::Test {
protected:
    // The runtime folder is handed to home_ under XDG_RUNTIME_DIR. The program runs as a copy
    // inside folder_ with settings.pro beside it. The seventh settings line is port_, the port the
    // log test's SOCKS4 client dials. The last line names secret.txt, whose quote the log test
    // expects to find spliced into the profile but never in the log.
    ProgramCommandLineTest() {
        home_.Replace("XDG_RUNTIME_DIR", runtime_.Path());
        fs::copy_file(KESTRELITE_EXECUTABLE, Program());
        folder_.Write("quotes/secret.txt", "Secret quote\r\n");
        folder_.Write("settings.pro",
                      "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + std::to_string(port_) + "\r\n0\r\nsecret.txt\r\n");
    }

    // waitForFinished can return before the end after ten seconds; the destructor does not check
    // whether it did.
    ~ProgramCommandLineTest() override {
        process_.terminate();
        process_.waitForFinished(10000);
    }

    // The copy inside this test's folder, beside the settings.pro and quotes/ that the constructor
    // wrote.
    fs::path Program() const { return folder_.Path() / "kestrelite"; }

    // QT_LOGGING_RULES is taken out of the inherited environment, so the runner's own rules cannot
    // change which lines a case sees. An empty loggingRules leaves the program with no rules at
    // all.
    void Start(const QStringList& arguments, const QString& loggingRules = {}) {
        QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
        environment.remove("QT_LOGGING_RULES");
        if (!loggingRules.isEmpty()) {
            environment.insert("QT_LOGGING_RULES", loggingRules);
        }
        process_.setProcessEnvironment(environment);
        process_.start(QString::fromStdString(Program().string()), arguments);
        // ASSERT_TRUE in a void helper only returns from Start; the calling test carries on unless
        // it checks HasFatalFailure.
        ASSERT_TRUE(process_.waitForStarted(5000));
    }

    // Runs the program to its end; false when it did not end by itself.
    bool Run(const QStringList& arguments) {
        // A false result leaves the process running; the destructor terminates it.
        Start(arguments);
        return process_.waitForFinished(15000);
    }

    // readAllStandardError drains the pipe, so each call appends what is new and returns
    // everything seen so far. Tests clear errors_ before each case so one run's messages do not
    // count for the next.
    QString Errors() { return errors_ += QString::fromLocal8Bit(process_.readAllStandardError()); }

    TemporaryFolder runtime_;
    TemporaryHome home_;
    TemporaryFolder folder_;
    // The same value goes into settings.pro and into Socks4Connect, so the client reaches the
    // program's listener.
    std::uint16_t port_ = FreePort();
    QProcess process_;
    QString errors_;
};

TEST_F(ProgramCommandLineTest, HelpListsTheOptionsAndEnds) {
    ASSERT_TRUE(Run({"--help"}));
    EXPECT_EQ(process_.exitCode(), 0);
    const QString help = QString::fromLocal8Bit(process_.readAllStandardOutput());
    for (const char* option : {"-h, --help", "--version", "--verbose"}) {
        EXPECT_TRUE(help.contains(option)) << option << " missing from:\n" << help.toStdString();
    }
    // The help goes to standard output only; nothing may appear on standard error.
    EXPECT_EQ(Errors().toStdString(), "");
}

TEST_F(ProgramCommandLineTest, VersionSaysTheProgramsTitleAndEnds) {
    ASSERT_TRUE(Run({"--version"}));
    EXPECT_EQ(process_.exitCode(), 0);
    // Exact text, trailing newline included.
    EXPECT_EQ(QString::fromLocal8Bit(process_.readAllStandardOutput()), "Kestrelite 8.0\n");
}

// Every case must end with status 2, print exactly its message on standard error and print nothing
// on standard output.
TEST_F(ProgramCommandLineTest, AnythingUnknownEndsWithStatusTwoAndSaysWhat) {
    const struct {
        QStringList arguments;
        const char* message;
    } cases[] = {
        {{"--bogus"}, "kestrelite: Unknown option 'bogus'.\nTry 'kestrelite --help'.\n"},
        {{"-x"}, "kestrelite: Unknown option 'x'.\nTry 'kestrelite --help'.\n"},
        {{"settings.pro"}, "kestrelite: Unexpected argument 'settings.pro'.\nTry 'kestrelite --help'.\n"},
        {{"--version=2"}, "kestrelite: Unexpected value after '--version'.\nTry 'kestrelite --help'.\n"},
    };
    // The one process_ is started again for each case once the run before has finished.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arguments.join(' ').toStdString());
        errors_.clear();
        ASSERT_TRUE(Run(c.arguments));
        EXPECT_EQ(process_.exitCode(), 2);
        EXPECT_EQ(Errors().toStdString(), c.message);
        EXPECT_EQ(process_.readAllStandardOutput(), "");
    }
}

TEST_F(ProgramCommandLineTest, TheLogOfConnectionsAndCapturesShowsWhenAskedForAndNeverHoldsProfileText) {
    // Slot 0 is the listener's: the first connection is number 1.
    const QString opened = "kestrelite.proxy: connection 1: Connecting: ";
    const QString captured = "kestrelite.profile: connection 1: profile captured and sent rewritten";
    const QString closed = "kestrelite.proxy: connection 1 closed";
    const QString messengers = "kestrelite.proxy: connection 1 is the messenger's: port 5190";
    // proxyLines and profileLines say which categories each case expects to see. The last case
    // expects a rule that turns a category off to win over --verbose.
    const struct {
        const char* name;
        QStringList arguments;
        QString rules;
        bool proxyLines;
        bool profileLines;
    } cases[] = {
        {"quiet by default", {}, {}, false, false},
        {"verbose", {"--verbose"}, {}, true, true},
        {"rules for one category", {}, "kestrelite.proxy.info=true", true, false},
        {"rules over verbose", {"--verbose"}, "kestrelite.profile.info=false", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        errors_.clear();
        Start(c.arguments, c.rules);
        // Offscreen there is no notification area; the program says so once it listens.
        ASSERT_TRUE(WaitUntil([&] { return Errors().contains("no notification area"); }, 15000));
        // The order matters: the server listens before the client asks the proxy for it, and the
        // proxy's connection to the server is accepted before any frame is written.
        const auto server = MessengerServer();
        ASSERT_NE(server, nullptr);
        const auto client = Socks4Connect(port_, server->Address(), server->Port());
        ASSERT_NE(client, nullptr);
        QTcpSocket* far = server->Accept();
        ASSERT_NE(far, nullptr);
        Write(*client, ProfileFrame("Secret profile %rq"));
        const auto request = ReadFrame(*far);
        ASSERT_TRUE(request.has_value()) << Errors().toStdString();
        EXPECT_NE(request->find("Secret profile Secret quote"), std::string::npos) << "the capture did not happen";
        // Closing the client is what makes the proxy log the closed line that the wait below looks
        // for.
        client->close();
        // The connection's end is the last thing logged; a quiet program is given the same time to say anything.
        WaitUntil([&] { return Errors().contains(closed); }, c.proxyLines ? 10000 : 1000);

        const QString errors = Errors();
        EXPECT_EQ(errors.contains(opened + server->Address().toString()), c.proxyLines) << errors.toStdString();
        EXPECT_EQ(errors.contains(closed), c.proxyLines) << errors.toStdString();
        // The messenger line is counted, not just found: it must appear once for the one
        // connection to port 5190.
        EXPECT_EQ(errors.count(messengers), c.proxyLines ? 1 : 0) << errors.toStdString();
        EXPECT_EQ(errors.contains(captured), c.profileLines) << errors.toStdString();
        // Neither "Secret profile" nor "Secret quote" may appear, in any case, even with every
        // category on.
        EXPECT_FALSE(errors.contains("Secret")) << errors.toStdString();
        // The program is stopped and waited for before the next case starts another one on the
        // same port_.
        process_.terminate();
        EXPECT_TRUE(process_.waitForFinished(10000));
    }
}

} // namespace
} // namespace kestrelite
