// No caption of any dialog is cut, whatever the font: every label, check box and button gets at least the
// size its text needs, and wrapped notes the height they need at their width.

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QTabWidget>

#include "DialogFixture.h"

namespace kestrelite {
namespace {

void ExpectWholeTexts(QWidget& window) {
    QCoreApplication::processEvents();
    for (QWidget* widget : window.findChildren<QWidget*>()) {
        if (!widget->isVisible() || !(qobject_cast<QLabel*>(widget) || qobject_cast<QAbstractButton*>(widget))) {
            continue;
        }
        SCOPED_TRACE(widget->objectName().toStdString());
        const auto* label = qobject_cast<QLabel*>(widget);
        if (label != nullptr && label->wordWrap()) {
            EXPECT_GE(label->height(), label->heightForWidth(label->width()));
        } else {
            EXPECT_GE(widget->width(), widget->minimumSizeHint().width());
            EXPECT_GE(widget->height(), widget->minimumSizeHint().height());
        }
        // Inside the window: a widget outside its parent's area is cut as well.
        const QRect inWindow(widget->mapTo(&window, QPoint(0, 0)), widget->size());
        EXPECT_TRUE(window.rect().contains(inWindow));
    }
}

class ClippingTest : public test::DialogFixture, public ::testing::WithParamInterface<int> {
protected:
    ClippingTest() : font_(QApplication::font()) {
        QFont font = font_;
        font.setPointSize(GetParam());
        QApplication::setFont(font);
        test::WriteFile(Folder() / "quotes" / "one.txt", "A quote\r\n");
        test::WriteFile(Folder() / "counter.pro", "0|12/24/2026 6:00:00 PM\r\n");
    }
    ~ClippingTest() override { QApplication::setFont(font_); }

private:
    QFont font_;
};

TEST_P(ClippingTest, OptionsPagesShowWholeTexts) {
    Owner().ShowOptions();
    OptionsDialog& dialog = *Owner().Options();
    auto* tabs = dialog.findChild<QTabWidget*>("Tabs");
    for (int page = 0; page < tabs->count(); ++page) {
        SCOPED_TRACE(page);
        tabs->setCurrentIndex(page);
        ExpectWholeTexts(dialog);
    }
    // A reason for a failed start appears inside the dialog too.
    dialog.findChild<QLineEdit*>("port")->setText("not a port");
    tabs->setCurrentIndex(0);
    dialog.StartOrStop();
    ExpectWholeTexts(dialog);
}

TEST_P(ClippingTest, OtherWindowsShowWholeTexts) {
    Owner().ShowQuoteEditor();
    ExpectWholeTexts(*Owner().QuoteEditorWindow());
    Owner().ShowSpecialCharacters();
    ExpectWholeTexts(*Owner().SpecialCharactersWindow());
    const WindowHandle wizard = Windows().AddWindow("#32770", "Create a Profile");
    const WindowHandle button = Windows().CreateButton(wizard, "Kestrelite", WindowRect{});
    emit Main().EditorRequested(button);
    ExpectWholeTexts(*Owner().Editors().EditorOf(button));
}

INSTANTIATE_TEST_SUITE_P(FontSizes, ClippingTest, ::testing::Values(9, 16));

} // namespace
} // namespace kestrelite
