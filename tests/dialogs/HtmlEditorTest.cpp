// The HTML editors of the wizard buttons over an in-memory desktop holding messenger wizards.

#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>

#include "DialogFixture.h"
#include "dialogs/EditorTable.h"
#include "platform/window/WindowApi.h"

namespace kestrelite {
namespace {

// A "Create a Profile" wizard with its button and, on its "More Info" page, the profile text control.
struct Wizard {
    // Zero means no window; control stays 0 when the wizard is built without its More Info page.
    WindowHandle window = 0;
    WindowHandle control = 0;
    WindowHandle button = 0;
};

// Builds the tree the editor searches: the wizard, a Searchable Directory page without the
// control, and a More Info page holding an "Edit" window titled "ATE" before a "WndAte32Class"
// window whose "Ate32Class" child carries the profile; EditTarget in the first test shows the
// search ends at that child, not at the Edit window.
Wizard AddWizard(Desktop& desktop, const std::string& text, bool moreInfoPage = true) {
    Wizard wizard;
    wizard.window = desktop.AddWindow("#32770", "Create a Profile");
    desktop.AddWindow("#32770", "Create a Profile - Searchable Directory", wizard.window);
    if (moreInfoPage) {
        const WindowHandle page = desktop.AddWindow("#32770", "Create a Profile - More Info", wizard.window);
        desktop.AddWindow("Edit", "ATE", page);
        const WindowHandle ate = desktop.AddWindow("WndAte32Class", "ATE", page);
        wizard.control = desktop.AddWindow("Ate32Class", "", ate);
        desktop.SetWindowText(wizard.control, text);
    }
    wizard.button = desktop.CreateButton(wizard.window, "Kestrelite", WindowRect{10, 10, 60, 20});
    return wizard;
}

// Own HOME and program folder as every dialog test has, though these editors touch no file.
class HtmlEditorTest : public test::DialogFixture {
protected:
    QString Shown(WindowHandle button) {
        HtmlEditor* editor = table_.EditorOf(button);
        return editor == nullptr ? QString("<none>") : editor->findChild<QPlainTextEdit*>("htm")->toPlainText();
    }
    // Called only for buttons that have an editor, since the result of EditorOf is used directly.
    void Type(WindowHandle button, const QString& text) {
        table_.EditorOf(button)->findChild<QPlainTextEdit*>("htm")->setPlainText(text);
    }
    void Press(WindowHandle button, const char* name) {
        table_.EditorOf(button)->findChild<QPushButton*>(name)->click();
    }
    // When WindowText has no text for the handle the result is "<gone>", which no test expects, so
    // such a case fails its comparison.
    std::string Control(const Wizard& wizard) { return desktop_.WindowText(wizard.control).value_or("<gone>"); }

    // The test's own desktop and table, apart from the fixture's; members are built in declaration
    // order and destroyed in reverse, so table_ is made after and destroyed before the desktop it
    // is given.
    Desktop desktop_;
    EditorTable table_{desktop_};
};

// Apply writes the text with each LF turned into CR LF, hides the editor and empties its box, yet
// the table keeps the entry, so the same editor comes back on the next open.
TEST_F(HtmlEditorTest, OpenShowsTheProfileTextAndApplyWritesItBack) {
    const Wizard wizard = AddWizard(desktop_, "<b>hello</b>");
    table_.OpenEditor(wizard.button);
    HtmlEditor* editor = table_.EditorOf(wizard.button);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->windowTitle(), "Kestrelite 8.0 - Edit Html");
    EXPECT_EQ(editor->EditTarget(), wizard.control);
    EXPECT_EQ(Shown(wizard.button), "<b>hello</b>");
    EXPECT_EQ(test::Words(editor->findChild<QPushButton*>("apply")->text()), " Apply ");
    EXPECT_EQ(test::Words(editor->findChild<QPushButton*>("cancel")->text()), " Cancel ");

    Type(wizard.button, "<i>new</i>\nline two");
    Press(wizard.button, "apply");
    EXPECT_EQ(Control(wizard), "<i>new</i>\r\nline two");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Shown(wizard.button), "") << "Apply empties the text box";
    EXPECT_EQ(table_.EditorOf(wizard.button), editor) << "the editor keeps its entry";
}

// An empty box is written as one blank, not as empty text.
TEST_F(HtmlEditorTest, ApplyOfAnEmptyTextWritesOneBlank) {
    const Wizard wizard = AddWizard(desktop_, "old");
    table_.OpenEditor(wizard.button);
    Type(wizard.button, "");
    Press(wizard.button, "apply");
    EXPECT_EQ(Control(wizard), " ");
}

// The messenger's control is reached through the Wine helper's line, which carries about 1 MiB: a longer text is
// refused where the user typed it, and stays there to be shortened.
TEST_F(HtmlEditorTest, ApplyOfATextTooLongForTheMessengerKeepsItAndSaysTheLimit) {
    const Wizard wizard = AddWizard(desktop_, "old");
    table_.OpenEditor(wizard.button);
    HtmlEditor* editor = table_.EditorOf(wizard.button);
    // 11000 lines of 99 x plus LF make 1100000 characters, 1111000 bytes once each LF becomes CR
    // LF; either count is past the 1048512-byte limit, which is 64 bytes under 1 MiB.
    QString tooLong;
    for (int line = 0; line < 11000; ++line) {
        tooLong += QString(99, 'x') + '\n';
    }
    Type(wizard.button, tooLong);
    Press(wizard.button, "apply");
    // The refusal writes nothing and leaves the editor open with the typed text; the message box
    // is found by its object name "tooLong".
    EXPECT_EQ(Control(wizard), "old");
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Shown(wizard.button), tooLong);
    auto* refusal = editor->findChild<QMessageBox*>("tooLong");
    ASSERT_NE(refusal, nullptr);
    EXPECT_TRUE(refusal->isVisible());
    EXPECT_TRUE(refusal->text().contains("at most 1048512 bytes (about 1 MiB)")) << refusal->text().toStdString();
    refusal->close();

    // After the refusal is closed a short text applies normally, so a refusal leaves nothing that
    // blocks a later Apply.
    Type(wizard.button, "short");
    Press(wizard.button, "apply");
    EXPECT_EQ(Control(wizard), "short");
}

// Cancel hides without writing and keeps what was typed, but opening again reloads the control's
// current text into the same editor, replacing the typed text.
TEST_F(HtmlEditorTest, CancelThenOpenAgainRereadsTheControl) {
    const Wizard wizard = AddWizard(desktop_, "first");
    table_.OpenEditor(wizard.button);
    HtmlEditor* editor = table_.EditorOf(wizard.button);
    Type(wizard.button, "typed");
    Press(wizard.button, "cancel");
    EXPECT_FALSE(editor->isVisible());
    EXPECT_EQ(Shown(wizard.button), "typed") << "Cancel keeps the text";
    EXPECT_EQ(Control(wizard), "first");

    desktop_.SetWindowText(wizard.control, "second");
    table_.OpenEditor(wizard.button);
    EXPECT_EQ(table_.EditorOf(wizard.button), editor);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(Shown(wizard.button), "second");
}

// Each editor writes only to its own wizard's control.
TEST_F(HtmlEditorTest, TwoWizardsHaveTwoEditorsEachWritingItsOwn) {
    const Wizard one = AddWizard(desktop_, "one");
    const Wizard two = AddWizard(desktop_, "two");
    table_.OpenEditor(one.button);
    table_.OpenEditor(two.button);
    ASSERT_NE(table_.EditorOf(one.button), table_.EditorOf(two.button));
    EXPECT_EQ(Shown(one.button), "one");
    EXPECT_EQ(Shown(two.button), "two");
    Type(two.button, "two changed");
    Press(two.button, "apply");
    EXPECT_EQ(Control(one), "one");
    EXPECT_EQ(Control(two), "two changed");
}

// The table has EditorTable::Entries slots filled in opening order; Key(i) gives the button in
// slot i or 0 when free. The wizard past the last slot gets no editor until CloseEditor frees slot
// 4, after which opening it takes that slot and loads its own text, "w11".
TEST_F(HtmlEditorTest, ElevenButtonsAtMostUntilOneGoes) {
    std::vector<Wizard> wizards;
    for (int i = 0; i < EditorTable::Entries + 1; ++i) {
        wizards.push_back(AddWizard(desktop_, "w" + std::to_string(i)));
        table_.OpenEditor(wizards.back().button);
    }
    for (int i = 0; i < EditorTable::Entries; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(table_.Key(i), wizards[i].button);
        EXPECT_NE(table_.EditorOf(wizards[i].button), nullptr);
    }
    EXPECT_EQ(table_.EditorOf(wizards.back().button), nullptr) << "the twelfth button gets no editor";

    table_.CloseEditor(wizards[4].button);
    EXPECT_EQ(table_.Key(4), 0u);
    table_.OpenEditor(wizards.back().button);
    EXPECT_EQ(table_.Key(4), wizards.back().button) << "the freed entry is used again";
    EXPECT_EQ(Shown(wizards.back().button), "w11");
}

// CloseEditor drops the editor and its typed text without writing; closing an already closed
// button and closing handle 0 are no-ops that must not fail, and a later open builds a new editor
// from the control's text.
TEST_F(HtmlEditorTest, CloseEditorDropsTheTextWithoutWriting) {
    const Wizard wizard = AddWizard(desktop_, "kept");
    table_.OpenEditor(wizard.button);
    Type(wizard.button, "never written");
    table_.CloseEditor(wizard.button);
    EXPECT_EQ(table_.EditorOf(wizard.button), nullptr);
    EXPECT_EQ(Control(wizard), "kept");
    table_.CloseEditor(wizard.button);
    table_.CloseEditor(0);

    table_.OpenEditor(wizard.button);
    EXPECT_EQ(Shown(wizard.button), "kept") << "a new editor starts from the control";
}

// Without the More Info page the editor still opens, with target 0 and an empty box, and Apply
// just hides it.
TEST_F(HtmlEditorTest, WithoutTheMoreInfoPageNothingIsLoadedOrWritten) {
    const Wizard wizard = AddWizard(desktop_, "", false);
    table_.OpenEditor(wizard.button);
    HtmlEditor* editor = table_.EditorOf(wizard.button);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->EditTarget(), 0u);
    EXPECT_EQ(Shown(wizard.button), "");
    Type(wizard.button, "nowhere");
    Press(wizard.button, "apply");
    EXPECT_FALSE(editor->isVisible());
}

// The search for the control stays under the wizard: a More Info page with no text control gives
// target 0 even with a top-level Ate32Class window present, and Apply leaves that window's text
// alone.
TEST_F(HtmlEditorTest, PageWithoutTheTextControlFindsNoTopLevelWindow) {
    // An "Ate32Class" window at the top level must not be taken for the wizard's control.
    const WindowHandle stray = desktop_.AddWindow("Ate32Class", "stray");
    const WindowHandle wizard = desktop_.AddWindow("#32770", "Create a Profile");
    desktop_.AddWindow("#32770", "Create a Profile - More Info", wizard);
    const WindowHandle button = desktop_.CreateButton(wizard, "Kestrelite", WindowRect{});
    table_.OpenEditor(button);
    EXPECT_EQ(table_.EditorOf(button)->EditTarget(), 0u);
    Press(button, "apply");
    EXPECT_EQ(desktop_.WindowText(stray), "stray");
}

// Only the first 1024 characters of a longer profile are loaded.
TEST_F(HtmlEditorTest, LongProfileIsCutTo1024Characters) {
    const Wizard wizard = AddWizard(desktop_, std::string(1500, 'x'));
    table_.OpenEditor(wizard.button);
    EXPECT_EQ(Shown(wizard.button), QString(1024, 'x'));
}

// OpenEditor(0) fills no slot, and handle 0 never has an editor.
TEST_F(HtmlEditorTest, ButtonZeroOpensNothing) {
    table_.OpenEditor(0);
    for (int i = 0; i < EditorTable::Entries; ++i) {
        EXPECT_EQ(table_.Key(i), 0u);
    }
    EXPECT_EQ(table_.EditorOf(0), nullptr);
}

// Reads the size back after processEvents because the window may not take the asked size, as a 1
// by 1 request may be held at a minimum size; whatever it takes, the box stays at 3, 3 and 6
// narrower, cancel stays at width - 4 and height - 4, and neither button shrinks below its size
// hint.
TEST_F(HtmlEditorTest, ResizingKeepsTheTextBoxAndButtonsInPlace) {
    const Wizard wizard = AddWizard(desktop_, "x");
    table_.OpenEditor(wizard.button);
    HtmlEditor* editor = table_.EditorOf(wizard.button);
    for (const QSize size : {QSize(457, 269), QSize(800, 500), QSize(1, 1)}) {
        SCOPED_TRACE(size.width());
        editor->resize(size);
        QCoreApplication::processEvents();
        const QSize inner = editor->size();
        const QRect htm = editor->findChild<QPlainTextEdit*>("htm")->geometry();
        const QRect apply = editor->findChild<QPushButton*>("apply")->geometry();
        const QRect cancel = editor->findChild<QPushButton*>("cancel")->geometry();
        EXPECT_EQ(htm.topLeft(), QPoint(3, 3));
        EXPECT_EQ(htm.width(), inner.width() - 6);
        EXPECT_EQ(cancel.right(), inner.width() - 4);
        EXPECT_EQ(cancel.bottom(), inner.height() - 4);
        EXPECT_EQ(apply.top(), cancel.top());
        EXPECT_LT(apply.right(), cancel.left());
        EXPECT_LT(htm.bottom(), apply.top());
        EXPECT_GE(apply.width(), editor->findChild<QPushButton*>("apply")->sizeHint().width());
        EXPECT_GE(cancel.width(), editor->findChild<QPushButton*>("cancel")->sizeHint().width());
    }
}

// Uses the fixture's own desktop and wiring, so the wizard goes on Windows() and editors are
// reached through Owner().Editors().
class EditorRequestsTest : public test::DialogFixture {};

// EditorRequested on the main object opens and loads an editor in the dialogs' owner's table, and
// EditorClosing drops it, through the connection the fixture makes with ConnectDialogs.
TEST_F(EditorRequestsTest, MainObjectsRequestsOpenAndCloseEditors) {
    const Wizard wizard = AddWizard(Windows(), "profile");
    emit Main().EditorRequested(wizard.button);
    HtmlEditor* editor = Owner().Editors().EditorOf(wizard.button);
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(editor->findChild<QPlainTextEdit*>("htm")->toPlainText(), "profile");
    emit Main().EditorClosing(wizard.button);
    EXPECT_EQ(Owner().Editors().EditorOf(wizard.button), nullptr);
}

} // namespace
} // namespace kestrelite
