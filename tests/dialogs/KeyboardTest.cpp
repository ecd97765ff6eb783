// The dialogs driven from the keyboard: Escape and Enter, the quote menu and Delete, and a menu choice that
// brings a minimised or hidden dialog back.

#include <functional>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QStringList>
#include <QTabWidget>
#include <QTest>
#include <QTextEdit>

#include "DialogFixture.h"

namespace kestrelite {
namespace {

using test::DropClosedWindows;
using test::ReadFile;
using test::WaitUntil;
using test::WriteFile;

class KeyboardTest : public test::DialogFixture {
protected:
    // Finds a descendant of window by object name and type. A miss is recorded with the name as a
    // non-fatal failure, so later checks in the same test still run.
    template <typename T> T& Find(QWidget* window, const char* name) {
        T* widget = window->findChild<T*>(name);
        EXPECT_NE(widget, nullptr) << name;
        return *widget;
    }

    // Asks the owner to show the options dialog and returns the pointer the owner keeps for it.
    // The tests treat a null pointer as no open dialog.
    OptionsDialog* OpenOptions() {
        Owner().ShowOptions();
        return Owner().Options();
    }

    // Writes a quote list of three CRLF lines, A, B and C, and a settings file that names that
    // list. It makes the main object read its files, and only then opens the quote editor. The
    // list rows that later tests select, rows 0 to 2, are these three quotes.
    QuoteEditor* OpenQuotes() {
        WriteFile(Folder() / "quotes" / "one.txt", "A\r\nB\r\nC\r\n");
        WriteFile(Folder() / "settings.pro", SettingsText("1080", "one.txt"));
        Main().ReadProgramFiles();
        Owner().ShowQuoteEditor();
        return Owner().QuoteEditorWindow();
    }
};

// Escape comes after a ticked box and a changed port, and must act as Cancel. Neither the settings
// the main object holds nor the bytes of settings.pro may change.
TEST_F(KeyboardTest, EscapeClosesTheOptionsAsCancel) {
    const std::string saved = SettingsText("1080", "");
    WriteFile(Folder() / "settings.pro", saved);
    Main().ReadProgramFiles();
    OptionsDialog* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    Find<QCheckBox>(options, "rh").setChecked(true);
    QLineEdit& port = Find<QLineEdit>(options, "port");
    port.setText("2000");

    QTest::keyClick(&port, Qt::Key_Escape);
    // Closed windows are dropped before the owner's pointer is read, which is when a closed dialog
    // shows as null.
    DropClosedWindows();

    EXPECT_EQ(Owner().Options(), nullptr);
    EXPECT_EQ(Main().CurrentSettings().Port, "1080");
    EXPECT_EQ(ReadFile(Folder() / "settings.pro"), saved);
}

// Runs the loop twice: first with focus in the port box, then on the "rh" check box. Each pass
// writes a different port, so the second pass proves a second Apply both stored and saved. The
// dialog must stay open after each.
TEST_F(KeyboardTest, EnterAppliesTheOptionsAndPressesAFocusedButton) {
    OptionsDialog* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    for (const char* focus : {"port", "rh"}) {
        SCOPED_TRACE(focus);
        // For "port", focus[0] is 'p' and the port becomes 2000. For "rh" it becomes 2001. The
        // same test picks the value the checks below expect.
        Find<QLineEdit>(options, "port").setText(focus[0] == 'p' ? "2000" : "2001");
        QWidget& focused = Find<QWidget>(options, focus);
        focused.setFocus();
        QTest::keyClick(&focused, Qt::Key_Return);
        EXPECT_EQ(Main().CurrentSettings().Port, focus[0] == 'p' ? "2000" : "2001");
        EXPECT_EQ(ReadFile(Folder() / "settings.pro"), SettingsText(focus[0] == 'p' ? "2000" : "2001", ""))
            << "applied and saved";
        EXPECT_EQ(Owner().Options(), options) << "the dialog stays open";
    }

    // On a button, Enter is that button: " Cancel " closes without applying.
    Find<QLineEdit>(options, "port").setText("3000");
    // Key_Enter on a focused button presses that button. The port stays at 2001, the value the
    // last Apply stored, and 3000 is dropped.
    QPushButton& cancel = Find<QPushButton>(options, "cancel");
    cancel.setFocus();
    QTest::keyClick(&cancel, Qt::Key_Enter);
    DropClosedWindows();
    EXPECT_EQ(Owner().Options(), nullptr);
    EXPECT_EQ(Main().CurrentSettings().Port, "2001");
}

// Escape is sent from a text box inside each window, not to the window itself, so the key has to
// reach the dialog from a child that has focus.
TEST_F(KeyboardTest, EscapeClosesTheQuoteEditorAndTheTokenWindow) {
    QuoteEditor* editor = OpenQuotes();
    ASSERT_NE(editor, nullptr);
    QTest::keyClick(&Find<QPlainTextEdit>(editor, "nquote"), Qt::Key_Escape);
    DropClosedWindows();
    EXPECT_EQ(Owner().QuoteEditorWindow(), nullptr);

    Owner().ShowSpecialCharacters();
    SpecialCharacters* card = Owner().SpecialCharactersWindow();
    ASSERT_NE(card, nullptr);
    QTest::keyClick(&Find<QTextEdit>(card, "list"), Qt::Key_Escape);
    DropClosedWindows();
    EXPECT_EQ(Owner().SpecialCharactersWindow(), nullptr);
}

// Tries three ways of opening the quote menu. Each is a name for the trace and an action. Every
// pass selects row 1, requires the menu to start hidden, opens it, and hides it again so that the
// next pass starts from a closed menu.
TEST_F(KeyboardTest, QuoteMenuOpensOnRightClickMenuKeyAndShiftF10) {
    QuoteEditor* editor = OpenQuotes();
    ASSERT_NE(editor, nullptr);
    QListWidget& list = Find<QListWidget>(editor, "list");
    QMenu& menu = Find<QMenu>(editor, "mnuqed");
    const std::pair<const char*, std::function<void()>> ways[] = {
        {"right click",
         [&] {
             // The point is the centre of the second item, in viewport coordinates. The event also
             // carries the same point mapped to global coordinates, as a real right click would.
             const QPoint at = list.visualItemRect(list.item(1)).center();
             QContextMenuEvent event(QContextMenuEvent::Mouse, at, list.viewport()->mapToGlobal(at));
             // The event goes to the viewport, which is where a mouse right click over an item
             // view arrives.
             QApplication::sendEvent(list.viewport(), &event);
         }},
        {"Menu key", [&] { QTest::keyClick(&list, Qt::Key_Menu); }},
        {"Shift+F10", [&] { QTest::keyClick(&list, Qt::Key_F10, Qt::ShiftModifier); }},
    };
    for (const auto& [name, open] : ways) {
        SCOPED_TRACE(name);
        list.setCurrentRow(1);
        ASSERT_FALSE(menu.isVisible());
        open();
        EXPECT_TRUE(menu.isVisible());
        menu.hide();
    }

    // The menu acts on the selected quote: "Edit" from the keyboard.
    list.setCurrentRow(2);
    // With row 2 (quote "C") selected, the Menu key opens the menu. Down then moves to the first
    // entry, Edit, and Return takes it. The editor must then be editing index 2 and show "C" in
    // its text box.
    QTest::keyClick(&list, Qt::Key_Menu);
    ASSERT_TRUE(menu.isVisible());
    QTest::keyClick(&menu, Qt::Key_Down);
    QTest::keyClick(&menu, Qt::Key_Return);
    EXPECT_EQ(editor->EditIndex(), 2);
    EXPECT_EQ(Find<QPlainTextEdit>(editor, "nquote").toPlainText(), "C");
}

// Answers No on the first pass and Yes on the second, both times for row 1 (quote "B"). After both
// passes the file must have lost only B, and the list must have moved C up into row 1.
TEST_F(KeyboardTest, DeleteAsksBeforeRemovingTheSelectedQuote) {
    QuoteEditor* editor = OpenQuotes();
    ASSERT_NE(editor, nullptr);
    QListWidget& list = Find<QListWidget>(editor, "list");
    const std::filesystem::path file = Folder() / "quotes" / "one.txt";
    for (const auto answer : {QMessageBox::No, QMessageBox::Yes}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "Yes" : "No");
        list.setCurrentRow(1);
        QTest::keyClick(&list, Qt::Key_Delete);
        // The confirmation is found by its object name as a child of the editor, while it is still
        // open.
        auto* ask = editor->findChild<QMessageBox*>("askRemove");
        ASSERT_NE(ask, nullptr);
        EXPECT_TRUE(ask->isVisible());
        EXPECT_TRUE(ask->text().contains("B"));
        // This is read while the question is still open. On the second pass it also shows that the
        // earlier No removed nothing.
        EXPECT_EQ(ReadFile(file), "A\r\nB\r\nC\r\n") << "nothing goes before the answer";
        // The standard button for the answer is looked up and clicked, as the user would.
        ask->button(answer)->click();
        DropClosedWindows();
    }
    EXPECT_EQ(ReadFile(file), "A\r\nC\r\n");
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(1)->text(), "C");
}

// For each dialog, minimised and then hidden: the first request makes the window and it is sent
// away while another window is made active. The second request must bring back the same object,
// shown, not minimised, and active again.
TEST_F(KeyboardTest, AMenuChoiceBringsAMinimisedOrHiddenDialogBackActive) {
    struct Case {
        const char* name;
        std::function<void()> request;
        std::function<QWidget*()> window;
    };
    // Requests go through the main object's signals, as a menu choice does. The window functions
    // read the owner's pointer fresh on every call.
    const Case cases[] = {
        {"options", [this] { emit Main().OptionsRequested(); }, [this] { return Owner().Options(); }},
        {"quote editor", [this] { emit Main().QuoteEditorRequested(); },
         [this] { return Owner().QuoteEditorWindow(); }},
        {"special characters", [this] { emit Main().SpecialCharactersRequested(); },
         [this] { return Owner().SpecialCharactersWindow(); }},
    };
    for (const Case& c : cases) {
        for (const bool minimise : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (minimise ? ", minimised" : ", hidden"));
            c.request();
            QWidget* window = c.window();
            ASSERT_NE(window, nullptr);
            if (minimise) {
                window->showMinimized();
            } else {
                window->hide();
            }
            // Another window has the keyboard meanwhile.
            QWidget other;
            other.show();
            other.activateWindow();
            ASSERT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == &other; }));

            c.request();
            // Compared with the pointer taken before the window was sent away. A newly made
            // instance would differ even if it were shown and active.
            EXPECT_EQ(c.window(), window) << "the same window";
            EXPECT_TRUE(window->isVisible());
            EXPECT_FALSE(window->isMinimized());
            // Activation passes through the window system, so it is waited for rather than read at
            // once.
            EXPECT_TRUE(WaitUntil([&] { return QApplication::activeWindow() == window; }));
        }
    }
}

// Adds ten counters with the same date and time. The tenth line has the only two-digit number, so
// its text is the longest in the list.
TEST_F(KeyboardTest, CounterListShowsTheLongestLineWhole) {
    OptionsDialog* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    for (int i = 0; i < 10; ++i) {
        Find<QLineEdit>(options, "cdates").setText("12/31/2026");
        Find<QLineEdit>(options, "ctimes").setText("11:59 PM");
        Find<QPushButton>(options, "cadd").click();
    }
    QListWidget& list = Find<QListWidget>(options, "clist");
    ASSERT_EQ(list.count(), 10);
    ASSERT_EQ(list.item(9)->text(), "%c10=12/31/2026 11:59:00 PM");
    // Index 2 is the Counter page. Showing the page makes the list lay out at the size it really
    // gets.
    Find<QTabWidget>(options, "Tabs").setCurrentIndex(2);
    // Room for the scroll bar that a longer list shows.
    list.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // Lets the layout and the scroll bar ranges catch up before they are measured.
    QCoreApplication::processEvents();

    // A horizontal maximum of 0 means there is nothing to scroll to. The second check compares the
    // viewport width with the pixel advance of the longest line.
    EXPECT_EQ(list.horizontalScrollBar()->maximum(), 0) << "no line is wider than the list";
    EXPECT_GE(list.viewport()->width(), list.fontMetrics().horizontalAdvance(list.item(9)->text()));
}

// The Alt letters of one page of a window: every button with a caption and every label that names a box has
// one, each named box is named by such a label, and no letter comes twice among them and alsoShown (the
// captions that stay in view whichever page shows).
void ExpectMnemonics(QWidget& page, const QStringList& alsoShown, const QStringList& namedBoxes) {
    // Collects one lower-cased Alt sequence for each caption that must have one, in the order
    // taken.
    QStringList letters;
    // QKeySequence::mnemonic yields the Alt sequence of the &-marked letter, or an empty sequence
    // when the caption has none. Lower-casing keeps "Alt+P" and "alt+p" from counting as two
    // letters.
    const auto take = [&letters](const QString& caption) {
        const QKeySequence key = QKeySequence::mnemonic(caption);
        EXPECT_FALSE(key.isEmpty()) << "no Alt letter: " << caption.toStdString();
        letters << key.toString().toLower();
    };
    // The captions shown on every page are taken first, so a page caption that reuses one of their
    // letters counts as a duplicate.
    for (const QString& caption : alsoShown) {
        take(caption);
    }
    for (const QAbstractButton* button : page.findChildren<QAbstractButton*>()) {
        // The colour box and the boxes' warning signs show no caption.
        if (!button->text().isEmpty()) {
            SCOPED_TRACE(button->objectName().toStdString());
            take(button->text());
        }
    }
    QStringList named;
    for (const QLabel* label : page.findChildren<QLabel*>()) {
        // Only labels with a buddy count as naming a box. The buddy's object name is kept so that
        // every box in namedBoxes can be checked for a label.
        if (label->buddy() != nullptr) {
            SCOPED_TRACE(label->objectName().toStdString());
            take(label->text());
            named << label->buddy()->objectName();
        }
    }
    for (const QString& box : namedBoxes) {
        EXPECT_TRUE(named.contains(box)) << "no label names " << box.toStdString();
    }
    // The letters are duplicate-free exactly when removing duplicates leaves the count unchanged.
    // The message lists every letter taken.
    QStringList unique = letters;
    unique.removeDuplicates();
    EXPECT_EQ(unique.size(), letters.size()) << letters.join(' ').toStdString();
}

// The Apply and Cancel captions and the tab captions stay in view on every page, so each page is
// checked against them together with its own controls.
TEST_F(KeyboardTest, EveryPageHasItsOwnAltLetterForEachLabelledControl) {
    OptionsDialog* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    QTabWidget& tabs = Find<QTabWidget>(options, "Tabs");
    QStringList shown{Find<QPushButton>(options, "apply").text(), Find<QPushButton>(options, "cancel").text()};
    for (int i = 0; i < tabs.count(); ++i) {
        shown << tabs.tabText(i);
    }
    // One entry per tab, in tab order. The Main page must label the port and the two Wine boxes,
    // the Counter page must label the date and time boxes, and the Profile and About pages need no
    // named box.
    const QStringList namedBoxes[] = {{"port", "wineprefix", "messengerprogram"}, {}, {"cdates", "ctimes"}, {}};
    for (int i = 0; i < tabs.count(); ++i) {
        SCOPED_TRACE(tabs.tabText(i).toStdString());
        ExpectMnemonics(*tabs.widget(i), shown, namedBoxes[i]);
    }
    // The options dialog is closed before the quote editor is checked on its own.
    options->close();

    QuoteEditor* quotes = OpenQuotes();
    ASSERT_NE(quotes, nullptr);
    SCOPED_TRACE("quote editor");
    ExpectMnemonics(*quotes, {}, {"qlists", "nquote"});
    QStringList menu;
    for (const QAction* item : Find<QMenu>(quotes, "mnuqed").actions()) {
        // The menu entries' Alt sequences, read in menu order.
        menu << QKeySequence::mnemonic(item->text()).toString();
    }
    EXPECT_EQ(menu, (QStringList{"Alt+E", "Alt+C", "Alt+R"}));
}

// The dialog must be the active window before Alt shortcuts reach it.
TEST_F(KeyboardTest, AltLettersReachTheirControls) {
    OptionsDialog* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    options->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(options));
    // Alt+P moves focus to the port box. Alt+N then switches to the Counter tab. Alt+T comes last
    // because the time box sits on that page and only gets the shortcut while the page is shown.
    QTest::keyClick(options, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), &Find<QLineEdit>(options, "port"));
    QTest::keyClick(options, Qt::Key_N, Qt::AltModifier);
    EXPECT_EQ(Find<QTabWidget>(options, "Tabs").currentIndex(), 2);
    QTest::keyClick(options, Qt::Key_T, Qt::AltModifier);
    EXPECT_EQ(QApplication::focusWidget(), &Find<QLineEdit>(options, "ctimes"));
}

// Enter is pressed once in each counter box, so two identical counters are added. The second
// appears as %c2, with the two-digit year written in full. No settings.pro exists afterwards,
// because Enter in these boxes does not Apply.
TEST_F(KeyboardTest, EnterInTheCounterBoxesAddsTheCounterAndDeleteRemovesIt) {
    OptionsDialog* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    Find<QTabWidget>(options, "Tabs").setCurrentIndex(2);
    QListWidget& list = Find<QListWidget>(options, "clist");
    Find<QLineEdit>(options, "cdates").setText("3/20/04");
    Find<QLineEdit>(options, "ctimes").setText("5:30 PM");
    for (const char* box : {"ctimes", "cdates"}) {
        SCOPED_TRACE(box);
        QLineEdit& focused = Find<QLineEdit>(options, box);
        focused.setFocus();
        QTest::keyClick(&focused, Qt::Key_Return);
    }
    ASSERT_EQ(list.count(), 2) << "Add, as often as Enter";
    EXPECT_EQ(list.item(1)->text(), "%c2=3/20/2004 5:30:00 PM");
    EXPECT_FALSE(ReadFile(Folder() / "settings.pro").has_value()) << "Enter there is no Apply";

    Find<QLineEdit>(options, "cdates").setText("12/25/04");
    Find<QLineEdit>(options, "cdates").setFocus();
    // Keypad Enter, sent with the keypad modifier, must add a counter as Return does.
    QTest::keyClick(&Find<QLineEdit>(options, "cdates"), Qt::Key_Enter, Qt::KeypadModifier);
    ASSERT_EQ(list.count(), 3);
    EXPECT_EQ(list.item(2)->text(), "%c3=12/25/2004 5:30:00 PM");

    // Delete is the list's shortcut, which a window takes only while it is the active one.
    options->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(options));
    list.setFocus();
    list.setCurrentRow(0);
    // Removing row 0 renumbers the remaining counters. counter.pro is rewritten with the two that
    // are left, each as a days-only flag, then a bar, then the date and time, with an empty line
    // at the end.
    QTest::keyClick(&list, Qt::Key_Delete);
    ASSERT_EQ(list.count(), 2);
    EXPECT_EQ(list.item(1)->text(), "%c2=12/25/2004 5:30:00 PM");
    EXPECT_EQ(ReadFile(Folder() / "counter.pro"), "0|3/20/2004 5:30:00 PM\r\n0|12/25/2004 5:30:00 PM\r\n\r\n");

    // The list's context menu offers the same.
    EXPECT_EQ(list.contextMenuPolicy(), Qt::ActionsContextMenu);
    // With the actions context-menu policy, the list's own actions form its menu. Triggering the
    // single Remove action on row 1 leaves only the first counter, shown as %c1.
    ASSERT_EQ(list.actions().size(), 1);
    EXPECT_EQ(test::Words(list.actions().front()->text()), "Remove");
    list.setCurrentRow(1);
    list.actions().front()->trigger();
    ASSERT_EQ(list.count(), 1);
    EXPECT_EQ(list.item(0)->text(), "%c1=3/20/2004 5:30:00 PM");
}

// Collects the first four Tab stops, starting at the Wine prefix box. The order must be box, its
// browse button, the next box, then its browse button.
TEST_F(KeyboardTest, TabGoesFromEachWineBoxToItsBrowseButtonRowByRow) {
    OptionsDialog* options = OpenOptions();
    ASSERT_NE(options, nullptr);
    QStringList order;
    QWidget* widget = &Find<QLineEdit>(options, "wineprefix");
    order << widget->objectName();
    // The way Tab walks: the focus chain, passing over what takes no focus from Tab.
    while (order.size() < 4) {
        widget = widget->nextInFocusChain();
        // Only widgets that accept Tab focus and are visible relative to the dialog count. Widgets
        // on pages that are not shown are therefore skipped, as Tab skips them.
        if ((widget->focusPolicy() & Qt::TabFocus) != 0 && widget->isVisibleTo(options)) {
            order << widget->objectName();
        }
    }
    EXPECT_EQ(order, (QStringList{"wineprefix", "wineprefixbrowse", "messengerprogram", "messengerbrowse"}));
}

} // namespace
} // namespace kestrelite
