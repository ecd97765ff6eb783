// The quote editor on real quote list files: choosing a list, adding, editing, copying and removing quotes,
// and the choice saved on closing.

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QGuiApplication>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>

#include "DialogFixture.h"
#include "core/LiveValues.h"

namespace kestrelite {
namespace {

using test::DropClosedWindows;
using test::ReadFile;
using test::WriteFile;

class QuoteEditorTest : public test::DialogFixture {
protected:
    QuoteEditorTest() {
        WriteFile(Folder() / "quotes" / "one.txt", "A\r\nB\r\nC\r\n");
        WriteFile(Folder() / "quotes" / "two.txt", "X\r\n");
    }

    // Returns the window the owner keeps, the same one that Find, Close and the tests look up.
    QuoteEditor& Open() {
        Owner().ShowQuoteEditor();
        QuoteEditor* editor = Owner().QuoteEditorWindow();
        EXPECT_NE(editor, nullptr);
        return *editor;
    }

    // Looks a child up by object name in the open editor; QAction and QMenu are found this way
    // too, as findChild works on any QObject. The name is added to the failure message.
    template <typename T = QWidget> T& Find(const char* name) {
        T* widget = Owner().QuoteEditorWindow()->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }

    // The rows of the list from top to bottom. A quote's line breaks appear in them as <br>, as
    // they are stored.
    QStringList Quotes() {
        QStringList quotes;
        const QListWidget& list = Find<QListWidget>("list");
        for (int i = 0; i < list.count(); ++i) {
            quotes << list.item(i)->text();
        }
        return quotes;
    }

    // setCurrentIndex alone does not emit activated, which Qt emits only for a user's pick, so the
    // signal is emitted by hand to act as a choice from the list. The ASSERT returns from this
    // helper only.
    void Choose(const QString& name) {
        QComboBox& lists = Find<QComboBox>("qlists");
        const int index = lists.findText(name);
        ASSERT_GE(index, 0);
        lists.setCurrentIndex(index);
        emit lists.activated(index);
    }

    // The menu actions work on the current row, so the row is set before the action is triggered.
    void Menu(const char* item, int row) {
        Find<QListWidget>("list").setCurrentRow(row);
        Find<QAction>(item).trigger();
    }

    // Replaces the whole text of the box for a new quote.
    void Type(const QString& text) { Find<QPlainTextEdit>("nquote").setPlainText(text); }

    // After closing, the closed window is dropped so the owner no longer returns it; the choice of
    // list is saved on closing.
    void Close() {
        Owner().QuoteEditorWindow()->close();
        DropClosedWindows();
    }

    // A missing file compares as "<missing>", so a test fails on the comparison rather than on an
    // empty optional.
    std::string One() { return ReadFile(Folder() / "quotes" / "one.txt").value_or("<missing>"); }
};

TEST_F(QuoteEditorTest, LoadShowsTheListsAndTheChosenListsQuotes) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    QuoteEditor& editor = Open();
    EXPECT_EQ(editor.windowTitle(), "Kestrelite 8.0 - Quote Editor");
    const QComboBox& lists = Find<QComboBox>("qlists");
    ASSERT_EQ(lists.count(), 2);
    EXPECT_EQ(lists.itemText(0), "one.txt");
    EXPECT_EQ(lists.itemText(1), "two.txt");
    EXPECT_EQ(lists.currentText(), "one.txt");
    EXPECT_EQ(Quotes(), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(test::Words(Find<QPushButton>("qadd").text()), " Add ");
    EXPECT_FALSE(Find<QPushButton>("ecancel").isVisibleTo(&editor));
    EXPECT_EQ(test::Words(Find<QPushButton>("ecancel").text()), " Cancel ");
    EXPECT_EQ(test::Words(Find<QLabel>("Label0").text()), "Quote Lists:");
    EXPECT_EQ(test::Words(Find<QLabel>("Label1").text()), "Enter Quote:");
}

// Without settings.pro the drop-down has index -1 and shows "Select". Closing then writes no
// settings file and leaves QuoteList empty.
TEST_F(QuoteEditorTest, WithoutAChoiceShowsSelectAndClosingSavesNothing) {
    Open();
    const QComboBox& lists = Find<QComboBox>("qlists");
    EXPECT_EQ(lists.currentIndex(), -1);
    EXPECT_EQ(lists.currentText(), "Select");
    EXPECT_TRUE(Quotes().isEmpty());
    Close();
    EXPECT_FALSE(std::filesystem::exists(Folder() / "settings.pro"));
    EXPECT_EQ(Main().CurrentSettings().QuoteList, "");
}

// With no quotes folder there is nothing to list, and closing still saves nothing.
TEST_F(QuoteEditorTest, EmptyQuotesFolderLeavesTheDropDownEmpty) {
    std::filesystem::remove_all(Folder() / "quotes");
    Open();
    EXPECT_EQ(Find<QComboBox>("qlists").count(), 0);
    Close();
    EXPECT_FALSE(std::filesystem::exists(Folder() / "settings.pro"));
}

TEST_F(QuoteEditorTest, ChoosingAListDrawsFromItAtOnceAndClosingSavesIt) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    Open();
    Choose("two.txt");
    EXPECT_EQ(Quotes(), QStringList{"X"});
    EXPECT_EQ(Main().QuoteFilePath(), (Folder() / "quotes" / "two.txt").string());
    Main().Refresh();
    // The draw is certain to give "X", because that is the only quote in two.txt.
    EXPECT_EQ(Main().Values().Get(LiveValue::CurrentQuote), "X") << "the random quote draws from the chosen list";
    EXPECT_EQ(Main().CurrentSettings().QuoteList, "one.txt") << "QuoteList changes on closing";

    Close();
    EXPECT_EQ(Main().CurrentSettings().QuoteList, "two.txt");
    // The whole settings file is rewritten with the new list name and the other setting kept.
    EXPECT_EQ(ReadFile(Folder() / "settings.pro"), SettingsText("1080", "two.txt"));
}

TEST_F(QuoteEditorTest, TypedNameIsNoChoice) {
    Open();
    QComboBox& lists = Find<QComboBox>("qlists");
    // Text typed into the drop-down without Enter is not taken, so nothing is loaded or saved.
    lists.setEditText("two.txt");
    EXPECT_TRUE(Quotes().isEmpty());
    Close();
    EXPECT_FALSE(std::filesystem::exists(Folder() / "settings.pro"));
}

// A hand-edited settings.pro names a file outside the quotes folder: the editor says so, shows no quotes and
// never writes a quote into that file.
TEST_F(QuoteEditorTest, ASavedListNameOutsideTheQuotesFolderIsShownAsNoList) {
    // "../settings.pro" reaches out of the quotes folder. Were it taken as a list, adding a quote
    // would write into the settings file itself, which the last check would catch.
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "../settings.pro"));
    QuoteEditor& editor = Open();
    EXPECT_TRUE(Find<QLabel>("status").isVisibleTo(&editor));
    EXPECT_EQ(Find<QLabel>("status").text(), "The quote list \"../settings.pro\" of settings.pro is not a file name "
                                             "of the quotes folder; no list is in use.");
    EXPECT_EQ(Find<QComboBox>("qlists").currentText(), "Select");
    EXPECT_TRUE(Quotes().isEmpty());
    Type("overwrite?");
    Find<QPushButton>("qadd").click();
    EXPECT_TRUE(Quotes().isEmpty());
    EXPECT_EQ(ReadFile(Folder() / "settings.pro"), SettingsText("1080", "../settings.pro"));
}

TEST_F(QuoteEditorTest, ATypedNameThatCanBeNoListIsRefusedWithAReason) {
    QuoteEditor& editor = Open();
    QComboBox& lists = Find<QComboBox>("qlists");
    // A parent path, an absolute path and ".." itself are each refused with the same sentence
    // naming what was typed, and no list is loaded.
    for (const QString typed : {"../one.txt", "/etc/hostname", ".."}) {
        SCOPED_TRACE(typed.toStdString());
        lists.setEditText(typed);
        QTest::keyClick(lists.lineEdit(), Qt::Key_Return);
        EXPECT_TRUE(Find<QLabel>("status").isVisibleTo(&editor));
        EXPECT_EQ(Find<QLabel>("status").text(),
                  "\"" + typed +
                      "\" cannot be a quote list: a list is a file directly in the "
                      "quotes folder, named without '/' and other than \".\" or \"..\".");
        EXPECT_TRUE(Quotes().isEmpty());
    }
    Close();
    EXPECT_FALSE(std::filesystem::exists(Folder() / "settings.pro"));
}

TEST_F(QuoteEditorTest, ANewNameTakenWithEnterCreatesThatListAndChoosesIt) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    QuoteEditor& editor = Open();
    QComboBox& lists = Find<QComboBox>("qlists");
    lists.setEditText("new list.txt");
    QTest::keyClick(lists.lineEdit(), Qt::Key_Return);
    // The new list exists as an empty file as soon as Enter is pressed, before any quote is added.
    EXPECT_EQ(ReadFile(Folder() / "quotes" / "new list.txt"), "");
    EXPECT_EQ(lists.currentText(), "new list.txt");
    EXPECT_GE(lists.findText("new list.txt"), 0);
    EXPECT_FALSE(Find<QLabel>("status").isVisibleTo(&editor));
    EXPECT_TRUE(Quotes().isEmpty());
    Type("fresh");
    Find<QPushButton>("qadd").click();
    EXPECT_EQ(Quotes(), QStringList{"fresh"});
    // Only checks that the quote is in the file as a line of its own, and that one.txt was not
    // written to.
    EXPECT_NE(ReadFile(Folder() / "quotes" / "new list.txt").value_or("").find("fresh\r\n"), std::string::npos);
    EXPECT_EQ(One(), "A\r\nB\r\nC\r\n");

    // A listed name is chosen as from the list.
    lists.setEditText("two.txt");
    QTest::keyClick(lists.lineEdit(), Qt::Key_Return);
    EXPECT_EQ(Quotes(), QStringList{"X"});

    Close();
    EXPECT_EQ(ReadFile(Folder() / "settings.pro"), SettingsText("1080", "two.txt"));
}

TEST_F(QuoteEditorTest, ANameThatSomethingElseHasIsRefusedWithAReason) {
    // A folder takes the name in the quotes folder, so the name is refused and the folder is left
    // as it was.
    std::filesystem::create_directory(Folder() / "quotes" / "folder");
    QuoteEditor& editor = Open();
    QComboBox& lists = Find<QComboBox>("qlists");
    lists.setEditText("folder");
    QTest::keyClick(lists.lineEdit(), Qt::Key_Return);
    EXPECT_TRUE(Find<QLabel>("status").isVisibleTo(&editor));
    EXPECT_EQ(Find<QLabel>("status").text(), "\"folder\" cannot be a quote list: something that is no list has that "
                                             "name in the quotes folder.");
    EXPECT_TRUE(std::filesystem::is_directory(Folder() / "quotes" / "folder"));
    Close();
    EXPECT_FALSE(std::filesystem::exists(Folder() / "settings.pro"));
}

TEST_F(QuoteEditorTest, AddStoresLineBreaksAsBrAndKeepsTheText) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    Open();
    Type("first\nsecond");
    Find<QPushButton>("qadd").click();
    Find<QPushButton>("qadd").click();
    EXPECT_EQ(Find<QPlainTextEdit>("nquote").toPlainText(), "first\nsecond");
    EXPECT_EQ(Quotes(), (QStringList{"A", "B", "C", "first<br>second", "first<br>second"}));
    // Each add appends a CRLF and then the quote and another CRLF, so every added quote follows a
    // blank line: "A\r\nB\r\nC\r\n" becomes that text followed by "\r\nfirst<br>second\r\n" twice.
    EXPECT_EQ(One(), "A\r\nB\r\nC\r\n\r\nfirst<br>second\r\n\r\nfirst<br>second\r\n");
}

TEST_F(QuoteEditorTest, EmptyQuoteIsRefused) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    Open();
    Type("");
    Find<QPushButton>("qadd").click();
    EXPECT_EQ(Quotes().size(), 3);
    EXPECT_EQ(One(), "A\r\nB\r\nC\r\n");
}

TEST_F(QuoteEditorTest, EditThenSaveReplacesTheQuote) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    QuoteEditor& editor = Open();
    // Editing row 1 loads "B" into the box, turns Add into Save and shows Cancel.
    Menu("mnuedit", 1);
    EXPECT_EQ(editor.EditIndex(), 1);
    EXPECT_EQ(Find<QPlainTextEdit>("nquote").toPlainText(), "B");
    EXPECT_EQ(test::Words(Find<QPushButton>("qadd").text()), " Save ");
    EXPECT_TRUE(Find<QPushButton>("ecancel").isVisibleTo(&editor));

    Type("B2\r\nmore");
    Find<QPushButton>("qadd").click();
    EXPECT_EQ(Quotes(), (QStringList{"A", "B2<br>more", "C"}));
    // A CRLF typed in a quote becomes a single <br>. Saving an edit writes the file anew, and the
    // new text starts with a blank line.
    EXPECT_EQ(One(), "\r\nA\r\nB2<br>more\r\nC\r\n");
    EXPECT_EQ(test::Words(Find<QPushButton>("qadd").text()), " Add ");
    EXPECT_FALSE(Find<QPushButton>("ecancel").isVisibleTo(&editor));
    EXPECT_TRUE(Find<QPlainTextEdit>("nquote").toPlainText().isEmpty());
}

TEST_F(QuoteEditorTest, EditThenCancelOrCloseLeavesTheQuote) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    QuoteEditor& editor = Open();
    Menu("mnuedit", 0);
    Type("changed");
    // Cancel ends the edit: EditIndex goes back to -1 and the box is emptied. Closing in the
    // middle of an edit writes nothing either.
    Find<QPushButton>("ecancel").click();
    EXPECT_EQ(editor.EditIndex(), -1);
    EXPECT_EQ(test::Words(Find<QPushButton>("qadd").text()), " Add ");
    EXPECT_TRUE(Find<QPlainTextEdit>("nquote").toPlainText().isEmpty());

    Menu("mnuedit", 2);
    Type("changed");
    Close();
    EXPECT_EQ(One(), "A\r\nB\r\nC\r\n");
}

TEST_F(QuoteEditorTest, ClickingAQuoteOpensItsMenu) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    Open();
    QListWidget& list = Find<QListWidget>("list");
    QMenu& menu = Find<QMenu>("mnuqed");
    EXPECT_FALSE(menu.isVisible());
    // A left click on a quote both makes its row current and pops up the menu.
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(list.item(1)).center());
    EXPECT_TRUE(menu.isVisible());
    EXPECT_EQ(list.currentRow(), 1);
    QStringList items;
    for (const QAction* action : menu.actions()) {
        items << test::Words(action->text());
    }
    EXPECT_EQ(items, (QStringList{"Edit", "Copy", "Remove"}));
    // Closed so that the popup does not stay open after the test.
    menu.close();
}

TEST_F(QuoteEditorTest, CopyPutsTheQuoteOnTheClipboard) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    Open();
    Menu("mnucopy", 2);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), "C");
}

// Worked trace: editing C at row 2 and then removing A at row 0 moves C to row 1, and EditIndex
// follows it there. Saving then replaces C. Removing B while it is being edited ends the edit with
// -1.
TEST_F(QuoteEditorTest, RemoveTakesTheQuoteOutAndAnEditUnderWayFollows) {
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
    QuoteEditor& editor = Open();
    Menu("mnuedit", 2);
    Menu("mnuremove", 0);
    EXPECT_EQ(Quotes(), (QStringList{"B", "C"}));
    // Unlike saving an edit, removing a quote writes the file without a leading blank line.
    EXPECT_EQ(One(), "B\r\nC\r\n");
    EXPECT_EQ(editor.EditIndex(), 1) << "the quote being edited moved up";

    Type("C2");
    Find<QPushButton>("qadd").click();
    EXPECT_EQ(Quotes(), (QStringList{"B", "C2"}));

    Menu("mnuedit", 0);
    Menu("mnuremove", 0);
    EXPECT_EQ(editor.EditIndex(), -1) << "the quote being edited went away";
    EXPECT_EQ(Quotes(), QStringList{"C2"});
}

TEST_F(QuoteEditorTest, FailedWriteIsShown) {
    // A folder in place of the chosen list: it cannot be read or written.
    std::filesystem::create_directory(Folder() / "quotes" / "broken");
    WriteFile(Folder() / "settings.pro", SettingsText("1080", "broken"));
    QuoteEditor& editor = Open();
    Type("lost");
    Find<QPushButton>("qadd").click();
    EXPECT_TRUE(Quotes().isEmpty());
    EXPECT_TRUE(Find<QLabel>("status").isVisibleTo(&editor));
}

TEST_F(QuoteEditorTest, OneInstance) {
    Open();
    QuoteEditor* first = Owner().QuoteEditorWindow();
    // A second request through the main window's signal returns the window already open rather
    // than a new one.
    emit Main().QuoteEditorRequested();
    EXPECT_EQ(Owner().QuoteEditorWindow(), first);
    Close();
    EXPECT_EQ(Owner().QuoteEditorWindow(), nullptr);
}

} // namespace
} // namespace kestrelite
