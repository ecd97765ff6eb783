/*
 * Builds the quote editor window and ties its widgets to ProgramControl and to the quote-list
 * helpers. The drop-down qlists_ and the list box list_ are also wrapped as lists_ and quotes_,
 * which are handed to ListQuoteFiles, LoadQuotes, AddQuote, EditQuote and RemoveQuote; the
 * file-changing helpers also get program_.QuoteFilePath() as the file. editIndex_ switches the
 * form between adding and editing, and LeaveEditing is the one place it returns to -1. chosen_
 * holds the last chosen drop-down row, which closeEvent passes to ChooseQuoteList. Quote actions
 * come from the mnuqed menu, opened by click, right click or keys, and from Delete.
 */
#include "dialogs/QuoteEditor.h"

#include <filesystem>
#include <system_error>

#include <QClipboard>
#include <QCloseEvent>
#include <QCursor>
#include <QFrame>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMessageBox>
#include <QVBoxLayout>

#include "core/ProgramTitle.h"
#include "dialogs/QuoteText.h"
#include "platform/files/WholeFile.h"
#include "profile/QuoteList.h"
#include "shell/ProgramIcon.h"

namespace kestrelite {

// lists_ and quotes_ wrap *qlists_ and *list_, so those two pointers must be declared before them
// in the class for these dereferences to see constructed widgets. The window flags give a tool
// window showing only a title and a close button.
QuoteEditor::QuoteEditor(ProgramControl& program, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      program_(program), quotesFolder_(program.ProgramFolder() / "quotes"), qlists_(new QComboBox(this)),
      list_(new QListWidget(this)), nquote_(new QPlainTextEdit(this)), qadd_(new QPushButton(AddCaption, this)),
      ecancel_(new QPushButton(" &Cancel ", this)), status_(new QLabel(this)), mnuqed_(new QMenu("qed", this)),
      lists_(*qlists_), quotes_(*list_) {
    setObjectName("mquote");
    setWindowTitle(QString(ProgramTitle) + " - Quote Editor");
    setWindowIcon(ProgramIcon());
    setAttribute(Qt::WA_DeleteOnClose);

    auto* listsLabel = new QLabel("&Quote Lists:", this);
    listsLabel->setObjectName("Label0");
    listsLabel->setBuddy(qlists_);
    qlists_->setObjectName("qlists");
    qlists_->setEditable(true);
    // Editable without insertion: Enter never adds an entry by itself; TakeTypedName decides what
    // a typed name does.
    qlists_->setInsertPolicy(QComboBox::NoInsert);
    qlists_->setMinimumWidth(111);
    auto* sep = new QFrame(this);
    sep->setObjectName("sep");
    sep->setFrameShape(QFrame::HLine);
    sep->setFrameShadow(QFrame::Sunken);
    list_->setObjectName("list");
    list_->setMinimumSize(337, 134);
    auto* quoteLabel = new QLabel("E&nter Quote:", this);
    quoteLabel->setObjectName("Label1");
    quoteLabel->setBuddy(nquote_);
    nquote_->setObjectName("nquote");
    nquote_->setMinimumSize(337, 57);
    nquote_->setMaximumHeight(57);
    qadd_->setObjectName("qadd");
    qadd_->setMinimumWidth(55);
    ecancel_->setObjectName("ecancel");
    ecancel_->setMinimumWidth(55);
    // The Cancel button and the status label stay hidden until editing starts or a message is
    // shown.
    ecancel_->hide();
    status_->setObjectName("status");
    status_->hide();
    mnuqed_->setObjectName("mnuqed");
    mnuqed_->addAction("&Edit", this, &QuoteEditor::EditSelected)->setObjectName("mnuedit");
    mnuqed_->addAction("&Copy", this, &QuoteEditor::CopySelected)->setObjectName("mnucopy");
    mnuqed_->addAction("&Remove", this, &QuoteEditor::RemoveSelected)->setObjectName("mnuremove");

    auto* top = new QHBoxLayout;
    top->addWidget(listsLabel);
    top->addWidget(qlists_);
    top->addStretch();
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(qadd_);
    buttons->addWidget(ecancel_);
    buttons->addWidget(status_);
    buttons->addStretch();
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(3, 3, 3, 3);
    layout->setSpacing(3);
    layout->addLayout(top);
    layout->addWidget(sep);
    layout->addWidget(list_);
    layout->addWidget(quoteLabel);
    layout->addWidget(nquote_);
    layout->addLayout(buttons);
    // The window is fixed at the layout's size hint and cannot be resized.
    layout->setSizeConstraint(QLayout::SetFixedSize);

    connect(qlists_, &QComboBox::activated, this, &QuoteEditor::ChooseList);
    // A plain left click on a quote also opens the menu, at the mouse position.
    connect(list_, &QListWidget::itemClicked, this, [this] { mnuqed_->popup(QCursor::pos()); });
    // A right click too, and from the keyboard the Menu key and Shift+F10 (see eventFilter).
    list_->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(list_, &QWidget::customContextMenuRequested, this, &QuoteEditor::PopUpQuoteMenu);
    // The filter sees the list box's key presses before the list box handles them.
    list_->installEventFilter(this);
    connect(qadd_, &QPushButton::clicked, this, &QuoteEditor::AddOrSave);
    connect(ecancel_, &QPushButton::clicked, this, &QuoteEditor::CancelEdit);

    ListQuoteFiles(lists_, quotesFolder_.string());
    // Filling the drop-down picks its first entry; nothing is chosen until the user or QuoteList chooses.
    qlists_->setCurrentIndex(-1);
    qlists_->setEditText("Select");
    // Quotes load from the program's current file first; ChooseList below reloads them only if the
    // saved name moves the program to another file.
    LoadQuotes(quotes_, program_.QuoteFilePath());
    const std::string& saved = program_.CurrentSettings().QuoteList;
    const int current = qlists_->findText(QString::fromStdString(saved), Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (current >= 0) {
        qlists_->setCurrentIndex(current);
        ChooseList(current);
    } else if (!saved.empty() && !IsQuoteListName(saved)) {
        // A hand-edited settings.pro; the program draws no quotes from such a name.
        ShowStatus("The quote list \"" + QString::fromStdString(saved) +
                   "\" of settings.pro is not a file name of the quotes folder; no list is in use.");
    }
    connect(qlists_->lineEdit(), &QLineEdit::returnPressed, this, &QuoteEditor::TakeTypedName);
}

void QuoteEditor::TakeTypedName() {
    const QString typed = qlists_->currentText();
    // The match is exact and case-sensitive, so "Quotes" and "quotes" are different lists.
    const int listed = qlists_->findText(typed, Qt::MatchExactly | Qt::MatchCaseSensitive);
    if (listed >= 0) {
        qlists_->setCurrentIndex(listed);
        ChooseList(listed);
        ShowStatus(QString());
        return;
    }
    if (!IsQuoteListName(typed.toStdString())) {
        ShowStatus("\"" + typed + "\" cannot be a quote list: a list is a file directly in the quotes folder, " +
                   "named without '/' and other than \".\" or \"..\".");
        return;
    }
    const std::filesystem::path file = quotesFolder_ / typed.toStdString();
    std::error_code error;
    // Something of that name that the drop-down does not list (a folder, a pipe) is never replaced.
    if (std::filesystem::exists(std::filesystem::symlink_status(file, error))) {
        ShowStatus("\"" + typed + "\" cannot be a quote list: something that is no list has that name in the " +
                   "quotes folder.");
        return;
    }
    // An empty buffer writes the new, empty list file. On failure the drop-down is left unchanged.
    if (!WriteWholeFileCreatingFolder(file, {})) {
        ShowStatus("The quote list \"" + typed + "\" could not be created in the quotes folder.");
        return;
    }
    // A new name is appended at the end, so its row is count() - 1.
    qlists_->addItem(typed);
    const int created = qlists_->count() - 1;
    qlists_->setCurrentIndex(created);
    ChooseList(created);
    ShowStatus(QString());
}

void QuoteEditor::ChooseList(int index) {
    if (index < 0 || index >= qlists_->count()) {
        return;
    }
    // Set before the program is asked, so closing saves this row's name even when the program's
    // file stays the same.
    chosen_ = index;
    const std::string before = program_.QuoteFilePath();
    program_.DrawQuotesFrom(qlists_->itemText(index).toStdString());
    // The comparison is on the resulting path, not the name: when QuoteFilePath comes back
    // unchanged (for example, the same list chosen again), the list box and any edit stay as they
    // are.
    if (program_.QuoteFilePath() == before) {
        return;
    }
    // A quote being edited belongs to the list that went away.
    LeaveEditing();
    // Cleared first so the new file's quotes do not pile onto the old ones.
    quotes_.Clear();
    LoadQuotes(quotes_, program_.QuoteFilePath());
}

void QuoteEditor::AddOrSave() {
    // Typing "a", Enter, "b" stores "a<br>b". Only an empty result is refused; text of spaces
    // alone passes.
    const std::string text = StoredQuote(nquote_->toPlainText().toStdString());
    if (text.empty()) {
        return;
    }
    if (editIndex_ < 0) {
        // In adding mode the typed text stays in the box after the add; only LeaveEditing clears
        // it.
        ShowResult(AddQuote(quotes_, program_.QuoteFilePath(), text));
        return;
    }
    // Copied before LeaveEditing resets editIndex_ to -1. Leaving first returns the form to adding
    // even when EditQuote fails, which ShowResult then reports.
    const std::int16_t position = editIndex_;
    LeaveEditing();
    ShowResult(EditQuote(quotes_, program_.QuoteFilePath(), position, text));
}

void QuoteEditor::CancelEdit() {
    LeaveEditing();
}

void QuoteEditor::EditSelected() {
    const std::int16_t position = quotes_.SelectedPosition();
    if (position < 0) {
        return;
    }
    editIndex_ = position;
    // Loads the list box's text as it stands, so a stored "<br>" appears literally in the edit
    // box.
    nquote_->setPlainText(list_->item(position)->text());
    ecancel_->show();
    qadd_->setText(SaveCaption);
}

void QuoteEditor::CopySelected() {
    const std::int16_t position = quotes_.SelectedPosition();
    if (position < 0) {
        return;
    }
    QClipboard* clipboard = QGuiApplication::clipboard();
    clipboard->clear();
    clipboard->setText(list_->item(position)->text());
}

void QuoteEditor::RemoveSelected() {
    const std::int16_t position = quotes_.SelectedPosition();
    if (position < 0) {
        return;
    }
    // position was read before the removal, and the edit-index adjustment compares against it.
    const bool removed = RemoveQuote(quotes_, program_.QuoteFilePath());
    // Keep EditIndex on the quote being edited, which moved up or went away.
    if (removed && editIndex_ >= 0) {
        // Example: while editing row 5, removing row 2 makes it row 4, removing row 5 ends the
        // edit, and removing row 7 changes nothing.
        if (position < editIndex_) {
            --editIndex_;
        } else if (position == editIndex_) {
            LeaveEditing();
        }
    }
    ShowResult(removed);
}

void QuoteEditor::AskToRemoveSelected() {
    const std::int16_t position = quotes_.SelectedPosition();
    if (position < 0) {
        return;
    }
    auto* ask = new QMessageBox(QMessageBox::Question, windowTitle(),
                                QStringLiteral("Remove this quote?\n\n%1").arg(list_->item(position)->text()),
                                QMessageBox::Yes | QMessageBox::No, this);
    ask->setObjectName("askRemove");
    ask->setAttribute(Qt::WA_DeleteOnClose);
    ask->setDefaultButton(QMessageBox::Yes);
    // Window-modal: the list cannot change under the question.
    connect(ask, &QMessageBox::finished, this, [this, position](int answer) {
        if (answer == QMessageBox::Yes && quotes_.SelectedPosition() == position) {
            RemoveSelected();
        }
    });
    // open() shows the box without blocking, and WA_DeleteOnClose frees it afterwards.
    ask->open();
}

void QuoteEditor::PopUpQuoteMenu(const QPoint& at) {
    mnuqed_->popup(list_->viewport()->mapToGlobal(at));
}

bool QuoteEditor::eventFilter(QObject* watched, QEvent* event) {
    if (watched != list_ || event->type() != QEvent::KeyPress) {
        return QWidget::eventFilter(watched, event);
    }
    const auto* key = static_cast<const QKeyEvent*>(event);
    // Masking the keypad flag lets the keypad's Delete match the plain-Delete check.
    const Qt::KeyboardModifiers modifiers = key->modifiers() & ~Qt::KeypadModifier;
    if (key->key() == Qt::Key_Menu || (key->key() == Qt::Key_F10 && modifiers == Qt::ShiftModifier)) {
        const QListWidgetItem* current = list_->currentItem();
        // With no current item, the menu opens at the viewport's top-left corner.
        PopUpQuoteMenu(current != nullptr ? list_->visualItemRect(current).center() : QPoint(0, 0));
        // Returning true consumes the key, so the list box does not also act on it.
        return true;
    }
    if (key->key() == Qt::Key_Delete && modifiers == Qt::NoModifier) {
        AskToRemoveSelected();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

void QuoteEditor::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        // close() runs closeEvent, which saves the chosen list, then WA_DeleteOnClose deletes the
        // editor.
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

void QuoteEditor::LeaveEditing() {
    // A no-op when not editing, so callers may call it unconditionally.
    if (editIndex_ < 0) {
        return;
    }
    editIndex_ = -1;
    qadd_->setText(AddCaption);
    ecancel_->hide();
    nquote_->clear();
}

void QuoteEditor::ShowResult(bool written) {
    ShowStatus(written ? QString() : QStringLiteral("The quote list could not be written."));
}

void QuoteEditor::ShowStatus(const QString& text) {
    status_->setText(text);
    status_->setVisible(!text.isEmpty());
}

void QuoteEditor::closeEvent(QCloseEvent* event) {
    // Only a chosen, still-listed, non-empty name is saved; with chosen_ at -1 nothing is. The
    // window closes whether or not saving succeeds, and a failure only raises a notice.
    if (chosen_ >= 0 && chosen_ < qlists_->count() && !qlists_->itemText(chosen_).isEmpty()) {
        if (!program_.ChooseQuoteList(qlists_->itemText(chosen_).toStdString())) {
            program_.Notify("The quote list choice could not be saved to settings.pro.");
        }
    }
    QWidget::closeEvent(event);
}

} // namespace kestrelite
