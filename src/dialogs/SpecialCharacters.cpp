#include "dialogs/SpecialCharacters.h"

#include <QKeyEvent>
#include <QLabel>
#include <QTextEdit>
#include <QVBoxLayout>

#include "core/ProgramTitle.h"
#include "dialogs/TokenCard.h"
#include "dialogs/LogoPicture.h"
#include "shell/ProgramIcon.h"

namespace kestrelite {

SpecialCharacters::SpecialCharacters(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint) {
    setObjectName("scharacters");
    setWindowTitle(QString(ProgramTitle) + " - Special Characters");
    setWindowIcon(ProgramIcon());
    setAttribute(Qt::WA_DeleteOnClose);
    setBackgroundRole(QPalette::Window);

    auto* top = new LogoPicture(this);

    auto* list = new QTextEdit(this);
    list->setObjectName("list");
    list->setAcceptRichText(false);
    list->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    // The text box shows the card's lines; its own line breaks are LF.
    list->setPlainText(QString::fromStdString(TokenCardText()).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
    list->selectAll();
    list->setAlignment(Qt::AlignHCenter);
    list->moveCursor(QTextCursor::Start);
    list->setFixedSize(300, 154);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 3, 2, 2);
    layout->setSpacing(3);
    layout->addWidget(top);
    layout->addWidget(list);
    layout->setSizeConstraint(QLayout::SetFixedSize);
}

void SpecialCharacters::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    QWidget::keyPressEvent(event);
}

} // namespace kestrelite
