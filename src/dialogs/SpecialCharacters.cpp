/*
 * Shows the profile tokens' reference card with each token's value now, in a tool window under the
 * program logo. Refresh builds the card through TokenCardWithValues, asking program_ for each
 * token's value. It runs once before the list's size is fixed, then every RefreshInterval
 * milliseconds from the refresh_ timer. Escape closes the window, and WA_DeleteOnClose then
 * deletes it.
 */
#include "dialogs/SpecialCharacters.h"

#include <algorithm>

#include <QKeyEvent>
#include <QScrollBar>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/ProgramTitle.h"
#include "dialogs/TokenCard.h"
#include "dialogs/LogoPicture.h"
#include "shell/ProgramIcon.h"

namespace kestrelite {

SpecialCharacters::SpecialCharacters(ProgramControl& program, QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      program_(program) {
    setObjectName("scharacters");
    setWindowTitle(QString(ProgramTitle) + " - Special Characters");
    setWindowIcon(ProgramIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    setBackgroundRole(QPalette::Window);

    auto* top = new LogoPicture(this);

    list_ = new QTextEdit(this);
    list_->setObjectName("list");
    list_->setReadOnly(true);
    list_->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    list_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The card is filled before the list's size is set and the timer starts, so the window opens
    // with values in place. The list starts empty, so this first Refresh always replaces the text.
    Refresh();
    list_->moveCursor(QTextCursor::Start);
    // Wide enough for the values beside the meanings, and for the whole title in the title bar.
    list_->setFixedSize(std::max(420, fontMetrics().horizontalAdvance(windowTitle()) + 160), 230);
    // The timer is a member, so it is destroyed with the window and never calls Refresh on a
    // deleted list.
    connect(&refresh_, &QTimer::timeout, this, &SpecialCharacters::Refresh);
    refresh_.start(RefreshInterval);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 3, 2, 2);
    layout->setSpacing(3);
    layout->addWidget(top, 0, Qt::AlignHCenter);
    layout->addWidget(list_);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SpecialCharacters::Refresh() {
    const QString card = QString::fromStdString(
        TokenCardWithValues([this](const std::string& token) { return program_.TokenValue(token); }));
    // An unchanged card returns here, so the user's selection and scroll position survive the
    // two-second refresh.
    if (card == list_->toPlainText()) {
        return;
    }
    // setPlainText resets the scroll position, so it is saved first.
    const int scrolled = list_->verticalScrollBar()->value();
    list_->setPlainText(card);
    // setAlignment applies to the blocks the cursor covers, so every line is selected first to
    // centre the whole card. Moving to Start afterwards drops that selection.
    list_->selectAll();
    list_->setAlignment(Qt::AlignHCenter);
    list_->moveCursor(QTextCursor::Start);
    // If the new card is shorter, QScrollBar clamps the saved value to its new range.
    list_->verticalScrollBar()->setValue(scrolled);
}

void SpecialCharacters::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kestrelite
