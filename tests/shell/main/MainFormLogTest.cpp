// What the main object logs of its files: a save that failed is a warning, shown by default.

#include "shell/MainForm.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "LogCatcher.h"
#include "MemoryMainForm.h"
#include "support/TemporaryHome.h"

namespace kestrelite {
namespace {

using test::LogCatcher;
using test::TemporaryFolder;
using test::TemporaryHome;

TEST(MainFormLogTest, AFileThatCouldNotBeSavedIsAWarning) {
    TemporaryHome home;
    TemporaryFolder folder;
    test::MemoryMainForm main(folder.Path());
    MainForm& form = main.Form();
    form.ReadProgramFiles();
    // Folders where the files should be: neither can be written.
    std::filesystem::create_directory(folder.Path() / "settings.pro");
    std::filesystem::create_directory(folder.Path() / "counter.pro");
    LogCatcher log;
    EXPECT_FALSE(form.ChangeSettings(form.CurrentSettings()));
    EXPECT_FALSE(form.AddCounter(40000.0, 1));
    const QString where = QString::fromStdString(folder.Path().string());
    EXPECT_EQ(
        log.Lines(),
        (QStringList{
            QString("%1 kestrelite.settings: settings.pro could not be saved in %2").arg(QtWarningMsg).arg(where),
            QString("%1 kestrelite.settings: counter.pro could not be saved in %2").arg(QtWarningMsg).arg(where)}));
}

} // namespace
} // namespace kestrelite
