// The running program and the files of its folder that are not what they should be: settings.pro, counter.pro
// or a quote list that is a named pipe, too large, a folder or a link to nowhere, and a quote list name that
// leads out of the quotes folder. The main object runs on in-memory sockets; its files are real.

#include "shell/MainForm.h"

#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>

#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

#include "MemoryMainForm.h"
#include "support/EventLoop.h"
#include "support/FlapFrames.h"
#include "support/HangGuard.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::ExpectedRequest;
using test::FifoHangGuard;
using test::MakeFifo;
using test::MemoryMainForm;
using test::ProfileFrame;
using test::ProxiedConnection;
using test::TemporaryFolder;
using test::TemporaryHome;
using test::WaitUntil;
namespace fs = std::filesystem;

std::string SettingsText(const std::string& port, const std::string& quoteList) {
    return "0\r\n0\r\n0\r\n0\r\n0\r\n0\r\n" + port + "\r\n0\r\n" + quoteList + "\r\n";
}

class MainFormFilesTest : public ::testing::Test {
protected:
    fs::path Settings() const { return folder_.Path() / "settings.pro"; }

    // Starts a main object of the folder and returns the notices its start gave.
    QStringList Start() {
        main_.reset();
        main_ = std::make_unique<MemoryMainForm>(folder_.Path());
        MainForm& form = main_->Form();
        QStringList notices;
        QObject::connect(&form, &MainForm::Notice, [&](const QString& text) { notices << text; });
        form.Start();
        QObject::disconnect(&form, &MainForm::Notice, nullptr, nullptr);
        return notices;
    }
    MainForm& Form() { return main_->Form(); }

    // The request the messenger server receives for a profile with %rq, captured through the running proxy.
    std::optional<std::string> CaptureQuoteProfile() {
        const ProxiedConnection c = main_->ConnectToMessenger();
        if (c.client == nullptr) {
            return std::nullopt;
        }
        c.client->Deliver(ProfileFrame("Quote: %rq"));
        return main_->ReadFrame(*c.server);
    }

    TemporaryHome home_; // keeps the program's per-user files inside the test
    TemporaryFolder folder_;
    std::uint16_t port_ = 1080;
    std::unique_ptr<MemoryMainForm> main_;
};

TEST_F(MainFormFilesTest, ASettingsFileThatCannotBeReadIsReportedAsWhyNothingListens) {
    const struct {
        const char* name;
        std::function<void(const fs::path&)> make;
        const char* notice;
    } cases[] = {
        {"named pipe", [](const fs::path& file) { MakeFifo(file); },
         "Kestrelite is not listening: settings.pro could not be read: it is a named pipe (FIFO), not a file"},
        {"oversized",
         [this](const fs::path& file) {
             test::WriteBytes(file, SettingsText(std::to_string(port_), "") + std::string(1 << 20, ' '));
         },
         "Kestrelite is not listening: settings.pro could not be read: it is larger than 1 MiB"},
        {"folder", [](const fs::path& file) { fs::create_directory(file); },
         "Kestrelite is not listening: settings.pro could not be read: it is a folder, not a file"},
        {"dangling link", [](const fs::path& file) { fs::create_symlink("backup/settings.pro", file); },
         "Kestrelite is not listening: settings.pro could not be read: it is a symbolic link to "
         "\"backup/settings.pro\", which does not exist"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::remove_all(Settings());
        c.make(Settings());
        QStringList notices;
        {
            FifoHangGuard guard(Settings());
            notices = Start();
            EXPECT_FALSE(guard.Fired()) << "the start waited on settings.pro";
        }
        EXPECT_EQ(Form().Listening(), 0);
        EXPECT_EQ(notices, QStringList{c.notice});
    }
}

TEST_F(MainFormFilesTest, AMissingSettingsFileIsAFirstStartWithoutNotice) {
    EXPECT_EQ(Start(), QStringList{});
    EXPECT_EQ(Form().Listening(), 0);
    EXPECT_FALSE(fs::exists(Settings()));
}

TEST_F(MainFormFilesTest, NamedPipesAsCountersAndQuoteListHoldUpNeitherStartNorCapture) {
    test::WriteBytes(Settings(), SettingsText(std::to_string(port_), "pipe.txt"));
    fs::create_directory(folder_.Path() / "quotes");
    MakeFifo(folder_.Path() / "counter.pro");
    MakeFifo(folder_.Path() / "quotes" / "pipe.txt");
    FifoHangGuard counterGuard(folder_.Path() / "counter.pro");
    FifoHangGuard quoteGuard(folder_.Path() / "quotes" / "pipe.txt");

    EXPECT_EQ(Start(), QStringList{});
    ASSERT_EQ(Form().Listening(), 1);
    EXPECT_EQ(CaptureQuoteProfile(), ExpectedRequest(1, "Quote: "));
    EXPECT_FALSE(counterGuard.Fired()) << "the start waited on counter.pro";
    EXPECT_FALSE(quoteGuard.Fired()) << "the capture waited on the quote list";
}

// The quote list is held in memory and read again when it changes: written in place, replaced by a save that
// renames a new file over it, removed, written anew; choosing another list reads that one and follows it.
TEST_F(MainFormFilesTest, RefreshesDrawFromTheQuoteListAsItIsOnceItChanged) {
    const fs::path quotes = folder_.Path() / "quotes";
    fs::create_directories(quotes);
    test::WriteBytes(quotes / "one.txt", "first\r\n");
    test::WriteBytes(quotes / "two.txt", "other list\r\n");
    test::WriteBytes(Settings(), SettingsText(std::to_string(port_), "one.txt"));
    Start();
    ASSERT_EQ(Form().Listening(), 1);
    EXPECT_EQ(CaptureQuoteProfile(), ExpectedRequest(1, "Quote: first"));

    const struct {
        const char* name;
        std::function<void()> change;
        std::string quote;
    } steps[] = {
        {"written in place",
         [&] { std::ofstream(quotes / "one.txt", std::ios::binary | std::ios::trunc) << "in place\r\n"; }, "in place"},
        {"renamed over",
         [&] {
             test::WriteBytes(quotes / ".one.txt.new", "renamed\r\n");
             fs::rename(quotes / ".one.txt.new", quotes / "one.txt");
         },
         "renamed"},
        {"removed", [&] { fs::remove(quotes / "one.txt"); }, ""},
        {"written anew", [&] { test::WriteBytes(quotes / "one.txt", "anew\r\n"); }, "anew"},
        {"another list chosen",
         [this] { EXPECT_TRUE(static_cast<ProgramControl&>(Form()).ChooseQuoteList("two.txt")); }, "other list"},
        {"the chosen list written",
         [&] { std::ofstream(quotes / "two.txt", std::ios::binary | std::ios::app) << "\r\nsecond\r\n"; }, "second"},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.name);
        step.change();
        // Each refresh draws anew; with two quotes in the list, "second" comes up soon enough.
        bool drawn = false;
        EXPECT_TRUE(main_->WaitUntil([&] {
            if (!drawn) {
                Form().update();
                drawn = Form().Values().Get(LiveValue::CurrentQuote) == step.quote;
            }
            return drawn;
        }));
    }
}

// A hand-edited settings.pro names a list outside the quotes folder: the profile never shows that file.
TEST_F(MainFormFilesTest, AQuoteListNameLeadingOutOfTheQuotesFolderIsNoList) {
    test::WriteBytes(folder_.Path() / "secret.txt", "not a quote\r\n");
    fs::create_directory(folder_.Path() / "quotes");
    fs::create_directory(folder_.Path() / "quotes" / "sub");
    test::WriteBytes(folder_.Path() / "quotes" / "sub" / "deeper.txt", "nor this\r\n");
    const std::string names[] = {"../secret.txt", (folder_.Path() / "secret.txt").string(), "sub/deeper.txt",
                                 "sub/../../secret.txt"};
    for (const std::string& name : names) {
        SCOPED_TRACE(name);
        test::WriteBytes(Settings(), SettingsText(std::to_string(port_), name));
        Start();
        ASSERT_EQ(Form().Listening(), 1);
        EXPECT_EQ(CaptureQuoteProfile(), ExpectedRequest(1, "Quote: "));
        EXPECT_EQ(Form().QuoteFilePath(), (folder_.Path() / "quotes" / "").string());
    }
}

// The whole program: with a named pipe as settings.pro it still starts, says why it does not listen, and ends
// on SIGTERM.
TEST_F(MainFormFilesTest, TheProgramWithANamedPipeAsSettingsSaysWhyAndStopsOnSigterm) {
    const fs::path program = folder_.Path() / "kestrelite";
    fs::copy_file(KESTRELITE_EXECUTABLE, program);
    MakeFifo(Settings());
    QProcess process;
    process.setProgram(QString::fromStdString(program.string()));
    process.start();
    ASSERT_TRUE(process.waitForStarted(5000));
    QString errors;
    EXPECT_TRUE(WaitUntil(
        [&] {
            errors += QString::fromLocal8Bit(process.readAllStandardError());
            return errors.contains("not listening");
        },
        10000));
    process.terminate(); // SIGTERM
    EXPECT_TRUE(process.waitForFinished(10000)) << "SIGTERM was ignored";
    errors += QString::fromLocal8Bit(process.readAllStandardError());
    EXPECT_TRUE(errors.contains(
        "Kestrelite is not listening: settings.pro could not be read: it is a named pipe (FIFO), not a file"))
        << errors.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
}

} // namespace
} // namespace kestrelite
