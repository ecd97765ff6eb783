// The Wine rows of the options dialog's Main page against a real main object: the prefix and the messenger's
// executable loaded from wine.ini, applied and saved, refused when they name nothing, chosen with the pickers,
// and the messenger's version read again from the choice.

#include <QAction>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>

#include "OptionsFixture.h"
#include "core/LiveValues.h"
#include "support/FileFixtures.h"
#include "support/PeBuilder.h"
#include "support/WinePrefixTree.h"

namespace kestrelite {
namespace {

using test::ReadFile;
using test::WaitUntil;
using test::WriteFile;

// Each test gets a home of its own inside the fixture's, so the automatic lookup of ~/.wine sees
// only the trees that the test itself creates.
class OptionsWineTest : public test::OptionsFixture {
protected:
    // Inside the fixture's home: a home of this test's own, where ~/.wine is the test's to make, and no
    // $WINEPREFIX from outside.
    OptionsWineTest() { wineHome_.Replace("WINEPREFIX", ""); }

    // Root of the test's own home, where the prefix trees and messenger files are made.
    std::filesystem::path WineHome() const { return wineHome_.Root(); }

    // Writes a small PE file under the test's home, with a version resource whose ProductVersion
    // is the given string; the tests then wait for the main object to report that string as the
    // messenger's version.
    std::filesystem::path WriteMessenger(const std::string& name, const char* version) const {
        const std::filesystem::path file = WineHome() / name;
        // Names such as "Messenger/app.exe" need their folder made before the bytes are written.
        std::filesystem::create_directories(file.parent_path());
        test::WriteBytes(
            file, test::PeFile(test::VersionInfo("040904B0", {{"ProductVersion", version}}, {{0x0409, 0x04B0}})));
        return file;
    }

private:
    // Lives as long as the test; the constructor empties its WINEPREFIX, so the lookup falls back
    // to ~/.wine under this home.
    test::TemporaryHome wineHome_;
};

// The placeholders say what automatic lookup finds: nothing while ~/.wine is missing, and its path
// once a prefix tree is there; wine.ini's values fill the boxes themselves.
TEST_F(OptionsWineTest, EmptyBoxesSayWhatIsFoundAndWineIniFillsThem) {
    Open();
    EXPECT_EQ(Find<QLineEdit>("wineprefix").text(), "");
    EXPECT_EQ(Find<QLineEdit>("wineprefix").placeholderText(), "automatic: none found ($WINEPREFIX, ~/.wine)");
    EXPECT_EQ(Find<QLineEdit>("messengerprogram").text(), "");
    EXPECT_EQ(Find<QLineEdit>("messengerprogram").placeholderText(), "automatic: from the prefix's registry");
    // The dialog is closed and dropped so that the next Open builds one that reflects the new
    // ~/.wine and the choices read from wine.ini.
    Owner().Options()->close();
    test::DropClosedWindows();

    const test::WinePrefixTree atHome(WineHome() / ".wine");
    WriteFile(Folder() / "wine.ini", "Prefix=/somewhere/prefix\nMessengerProgram=/somewhere/app.exe\n");
    // wine.ini is only read here, so this must come before the dialog is opened again.
    Main().ReadProgramFiles();
    Open();
    EXPECT_EQ(Find<QLineEdit>("wineprefix").text(), "/somewhere/prefix");
    EXPECT_EQ(Find<QLineEdit>("wineprefix").placeholderText(),
              QString::fromStdString("automatic: " + (WineHome() / ".wine").string()));
    EXPECT_EQ(Find<QLineEdit>("messengerprogram").text(), "/somewhere/app.exe");
}

TEST_F(OptionsWineTest, ApplySavesTheChoicesAndReadsTheVersionFromThem) {
    const test::WinePrefixTree chosen(WineHome() / "messenger prefix");
    const std::filesystem::path program = WriteMessenger("Messenger/app.exe", "6.0.1");
    Open();
    // The spy counts WinePrefixChanged over all three Applies: the first two change the prefix and
    // the last one does not.
    QSignalSpy prefixChanges(&Main(), &MainForm::WinePrefixChanged);
    Find<QLineEdit>("wineprefix").setText(QString::fromStdString(chosen.Path().string()));
    Find<QLineEdit>("messengerprogram").setText(QString::fromStdString(program.string()));
    EXPECT_EQ(Main().CurrentWineChoices(), WineChoices{}) << "nothing changes before Apply";

    Find<QPushButton>("apply").click();

    EXPECT_TRUE(Find<QLabel>("wineError").isHidden());
    EXPECT_EQ(Main().CurrentWineChoices(), (WineChoices{chosen.Path().string(), program.string()}));
    EXPECT_EQ(ReadFile(Folder() / "wine.ini"),
              "Prefix=" + chosen.Path().string() + "\nMessengerProgram=" + program.string() + "\n");
    EXPECT_EQ(prefixChanges.count(), 1);
    // The version appears some time after Apply, so the test polls for it.
    EXPECT_TRUE(WaitUntil([&] { return Main().Values().Get(LiveValue::MessengerVersion) == "6.0.1"; }));
    EXPECT_TRUE(ReadFile(Folder() / "settings.pro").has_value()) << "the other settings are saved as ever";

    // Back to automatic: the prefix from ~/.wine, whose registry names the messenger.
    const test::WinePrefixTree atHome(
        WineHome() / ".wine",
        "WINE REGISTRY Version 2\n\n"
        "[Software\\\\America Online\\\\AOL Instant Messenger (TM)\\\\CurrentVersion\\\\AppPath] 1700000000\n"
        "@=\"C:\\\\Program Files\\\\App\\\\app.exe\"\n");
    // A second messenger, version 5.9.3702, is copied to the path that the registry names on drive
    // C, so this version can only come from the automatic lookup.
    atHome.WriteOnDriveC("Program Files/App/app.exe", test::ReadBytes(WriteMessenger("other.exe", "5.9.3702")));
    Find<QLineEdit>("wineprefix").setText("");
    Find<QLineEdit>("messengerprogram").setText("");
    Find<QPushButton>("apply").click();
    EXPECT_EQ(Main().CurrentWineChoices(), WineChoices{});
    // The emptied choices differ from the saved ones, so wine.ini is written again with both keys
    // left empty.
    EXPECT_EQ(ReadFile(Folder() / "wine.ini"), "Prefix=\nMessengerProgram=\n");
    EXPECT_EQ(prefixChanges.count(), 2);
    EXPECT_TRUE(WaitUntil([&] { return Main().Values().Get(LiveValue::MessengerVersion) == "5.9.3702"; }));

    // Applying again without a change of choice leaves the prefix alone.
    Find<QPushButton>("apply").click();
    EXPECT_EQ(prefixChanges.count(), 2);
}

// A placeholder longer than its box is cut: the box's tip holds it whole, and the line below the boxes wraps.
TEST_F(OptionsWineTest, WhatEmptyBoxesFindIsShownWhole) {
    // A tree at ~/.wine gives the prefix placeholder and the hint a found path to show.
    const test::WinePrefixTree atHome(WineHome() / ".wine");
    Open();
    const std::string found = (WineHome() / ".wine").string();
    for (const char* name : {"wineprefix", "messengerprogram"}) {
        SCOPED_TRACE(name);
        const QLineEdit& box = Find<QLineEdit>(name);
        // Each box's tip repeats its placeholder exactly, so the cut-off text can still be read
        // whole.
        EXPECT_EQ(box.toolTip(), box.placeholderText());
    }
    const QLabel& hint = Find<QLabel>("wineHint");
    EXPECT_TRUE(hint.wordWrap());
    EXPECT_EQ(hint.text().toStdString(),
              "Empty boxes are found: the prefix " + found + ", the program from the prefix's registry.");
    EXPECT_EQ(hint.toolTip(), hint.text());
    // The hint's right edge stays inside its parent's contents; wrapping keeps the long path from
    // pushing it out.
    EXPECT_LE(hint.geometry().right(), hint.parentWidget()->contentsRect().right()) << "nothing cut off";
}

// With both boxes empty and no saved choice, Apply still writes settings.pro but writes no
// wine.ini, since no choice changed.
TEST_F(OptionsWineTest, ApplyWithoutAChoiceWritesNoWineIni) {
    Open();
    Find<QPushButton>("apply").click();
    EXPECT_TRUE(ReadFile(Folder() / "settings.pro").has_value());
    EXPECT_FALSE(ReadFile(Folder() / "wine.ini").has_value());
}

// A path that names nothing keeps the choice in use for its box and marks the box with why; the other box and
// every other change are applied all the same.
TEST_F(OptionsWineTest, ApplyKeepsTheChoiceOfABoxThatNamesNothingAndAppliesTheRest) {
    const test::WinePrefixTree prefix(WineHome() / "prefix");
    const std::filesystem::path program = WriteMessenger("app.exe", "6.0");
    std::filesystem::create_directories(WineHome() / "no registry");
    const std::filesystem::path keptProgram = WriteMessenger("kept.exe", "5.0");
    // wine.ini starts with kept.exe as the program, so a refused program box falls back to
    // kept.exe.
    WriteFile(Folder() / "wine.ini", "Prefix=\nMessengerProgram=" + keptProgram.string() + "\n");
    // Each case gives the two box texts, a piece of the expected error, the choices expected in
    // use after Apply, and which of the two boxes should be marked.
    const struct {
        const char* label;
        std::string prefix;
        std::string program;
        const char* reason;
        WineChoices applied;
        bool prefixMarked;
        bool programMarked;
    } cases[] = {
        {"a folder without registry files",
         (WineHome() / "no registry").string(),
         program.string(),
         "is not a Wine prefix",
         {"", program.string()},
         true,
         false},
        {"a missing prefix",
         (WineHome() / "gone").string(),
         keptProgram.string(),
         "The prefix is still found.",
         {"", keptProgram.string()},
         true,
         false},
        {"a relative prefix",
         "prefix",
         keptProgram.string(),
         "is not a Wine prefix",
         {"", keptProgram.string()},
         true,
         false},
        {"a missing program",
         prefix.Path().string(),
         (WineHome() / "gone.exe").string(),
         "is not a file",
         {prefix.Path().string(), keptProgram.string()},
         false,
         true},
        {"a folder as program", "", WineHome().string(), "The program stays", {"", keptProgram.string()}, false, true},
        {"a relative program", "", "app.exe", "is not a file", {"", keptProgram.string()}, false, true},
    };
    // Each pass resets the choices, rewrites settings.pro with centring off and reads the files
    // again, so one case's outcome cannot carry into the next.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        Main().ChangeWineChoices({"", keptProgram.string()});
        WriteFile(Folder() / "settings.pro", SettingsText("1080", ""));
        Main().ReadProgramFiles();
        Open();
        // The test leaves the dialog on page 1 and ticks "cp", the other change that must be
        // applied even though a box is refused; the check on the current page then shows that
        // Apply went back to Main.
        Find<QTabWidget>("Tabs").setCurrentIndex(1);
        Find<QCheckBox>("cp").setChecked(true);
        Find<QLineEdit>("wineprefix").setText(QString::fromStdString(c.prefix));
        Find<QLineEdit>("messengerprogram").setText(QString::fromStdString(c.program));
        Find<QPushButton>("apply").click();
        const QLabel& error = Find<QLabel>("wineError");
        EXPECT_TRUE(error.isVisibleTo(Owner().Options()));
        EXPECT_TRUE(error.text().contains(c.reason)) << error.text().toStdString();
        EXPECT_EQ(Find<QTabWidget>("Tabs").currentIndex(), 0) << "the Main page shows why";
        // The refused prefix stays in its box as typed instead of being reset to the choice in
        // use.
        EXPECT_EQ(Find<QLineEdit>("wineprefix").text().toStdString(), c.prefix) << "kept as typed, to correct";
        const QAction* prefixMark = Owner().Options()->findChild<QAction*>("wineprefixMark");
        const QAction* programMark = Owner().Options()->findChild<QAction*>("messengerprogramMark");
        ASSERT_TRUE(prefixMark != nullptr && programMark != nullptr);
        EXPECT_EQ(prefixMark->isVisible(), c.prefixMarked);
        EXPECT_EQ(programMark->isVisible(), c.programMarked);
        // Only the marked box's tip is checked; it must say why the box was refused.
        EXPECT_FALSE((c.prefixMarked ? prefixMark : programMark)->toolTip().isEmpty());
        EXPECT_EQ(Main().CurrentWineChoices(), c.applied);
        EXPECT_EQ(Main().CurrentSettings().CenterProfile, 1) << "the rest is applied";
        // settings.pro is rewritten with the ticked box saved: the third of its six flag lines
        // becomes 1.
        EXPECT_EQ(ReadFile(Folder() / "settings.pro"), SettingsText("1080", "", "0\r\n0\r\n1\r\n0\r\n0\r\n0\r\n"));
        Owner().Options()->close();
        test::DropClosedWindows();
    }
    // After the loop, a valid prefix with an empty program box is applied as it stands: the error
    // and the prefix mark hide, and the program goes back to automatic.
    Open();
    Find<QLineEdit>("wineprefix").setText(QString::fromStdString(prefix.Path().string()));
    Find<QLineEdit>("messengerprogram").setText("");
    Find<QPushButton>("apply").click();
    EXPECT_TRUE(Find<QLabel>("wineError").isHidden());
    EXPECT_EQ(Main().CurrentWineChoices(), (WineChoices{prefix.Path().string(), ""}));
    EXPECT_FALSE(Owner().Options()->findChild<QAction*>("wineprefixMark")->isVisible());
}

TEST_F(OptionsWineTest, FailedWineIniSaveIsShown) {
    // A folder in the file's place: wine.ini cannot be replaced.
    std::filesystem::create_directory(Folder() / "wine.ini");
    const std::filesystem::path program = WriteMessenger("app.exe", "6.0");
    Open();
    Find<QLineEdit>("messengerprogram").setText(QString::fromStdString(program.string()));
    Find<QPushButton>("apply").click();
    const QLabel& status = Find<QLabel>("status");
    EXPECT_TRUE(status.isVisibleTo(Owner().Options()));
    EXPECT_TRUE(status.text().contains("wine.ini"));
    // The program is in use even though wine.ini could not be written.
    EXPECT_EQ(Main().CurrentWineChoices().MessengerProgram, program.string()) << "in use all the same";
}

// Each browse button opens its own named file picker; choosing a path there and accepting fills
// the box of that row.
TEST_F(OptionsWineTest, BrowseButtonsPutThePickedPathIntoTheirBoxes) {
    const test::WinePrefixTree prefix(WineHome() / ".wine");
    const std::filesystem::path program = WriteMessenger("Messenger/app.exe", "6.0");
    Open();
    const std::pair<const char*, const char*> rows[] = {{"wineprefixbrowse", "wineprefixpicker"},
                                                        {"messengerbrowse", "messengerpicker"}};
    const std::string picked[] = {prefix.Path().string(), program.string()};
    const char* boxes[] = {"wineprefix", "messengerprogram"};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(rows[i].first);
        Find<QPushButton>(rows[i].first).click();
        QFileDialog* picker = Owner().Options()->findChild<QFileDialog*>(rows[i].second);
        ASSERT_NE(picker, nullptr);
        // The test can only drive the picker because the button's click returns while the picker
        // is still open.
        EXPECT_TRUE(picker->isVisible()) << "the picker is open and the click has returned";
        picker->selectFile(QString::fromStdString(picked[i]));
        static_cast<QDialog*>(picker)->accept(); // QFileDialog::accept, as its Open button calls it
        EXPECT_EQ(Find<QLineEdit>(boxes[i]).text().toStdString(), picked[i]);
        // The closed picker is dropped before the next row opens its own.
        test::DropClosedWindows();
    }
}

} // namespace
} // namespace kestrelite
