#pragma once

// The quote editor (mquote): chooses the quote list that %rq draws from and adds, edits, copies and removes
// the quotes of that list. Closing it makes the chosen list the saved choice.

#include <cstdint>
#include <filesystem>

#include <QComboBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "dialogs/DropDownControl.h"
#include "dialogs/ListBoxControl.h"
#include "shell/ProgramControl.h"

namespace kestrelite {

class QuoteEditor : public QWidget {
    Q_OBJECT
public:
    /// Loads the editor: the lists of the quotes folder, the quotes of QuoteFilePath, and the entry of
    /// QuoteList chosen when the folder has it. The program control must outlive the editor, which deletes itself
    /// when closed.
    explicit QuoteEditor(ProgramControl& program, QWidget* parent = nullptr);

    /// Chooses the list at `index` of the drop-down, which closing saves as QuoteList. Unless it is the list
    /// already shown, QuoteFilePath names it from now on, the list box shows its quotes and an edit under way
    /// is left. Nothing happens for -1.
    void ChooseList(int index);

    /// " Add " adds the typed quote to the list; " Save " replaces the quote being edited. Line breaks become
    /// "<br>". A quote that is empty once stored is refused: it would be an empty line, which is no quote.
    void AddOrSave();
    /// Leaves editing without saving.
    void CancelEdit();
    /// Starts editing the selected quote.
    void EditSelected();
    /// Puts the selected quote on the clipboard.
    void CopySelected();
    /// Removes the selected quote from the list file and the list box.
    void RemoveSelected();
    /// Asks whether to remove the selected quote (the box "askRemove"), and removes it on Yes.
    void AskToRemoveSelected();
    /// Enter in the drop-down's edit field: a listed name is chosen; a new plain file name becomes a new, empty
    /// list file in the quotes folder, which is chosen; a name that can be no list ("../x", "/etc/x", "..") or
    /// that something other than a list already has is refused with the reason.
    void TakeTypedName();

    /// The position of the quote being edited, or -1 when adding.
    std::int16_t EditIndex() const { return editIndex_; }

protected:
    void closeEvent(QCloseEvent* event) override;
    /// Escape closes the editor.
    void keyPressEvent(QKeyEvent* event) override;
    /// The list box's keys: the Menu key and Shift+F10 open mnuqed at the current quote, Delete asks to remove.
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    static constexpr const char* AddCaption = " &Add ";
    static constexpr const char* SaveCaption = " &Save ";

    /// Shows mnuqed at a point of the list box's viewport.
    void PopUpQuoteMenu(const QPoint& at);
    void LeaveEditing();
    void ShowResult(bool written);
    /// Shows text beside the buttons; empty text hides it.
    void ShowStatus(const QString& text);

    ProgramControl& program_;
    std::filesystem::path quotesFolder_;
    std::int16_t editIndex_ = -1;
    // The drop-down's chosen entry; a name typed into its edit field counts once Enter takes it.
    int chosen_ = -1;
    QComboBox* qlists_;
    QListWidget* list_;
    QPlainTextEdit* nquote_;
    QPushButton* qadd_;
    QPushButton* ecancel_;
    QLabel* status_;
    QMenu* mnuqed_;
    DropDownControl lists_;
    ListBoxControl quotes_;
};

} // namespace kestrelite
