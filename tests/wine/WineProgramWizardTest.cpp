// The wizard button through the running program: placed by the hooks into the fake messenger's profile wizard
// under Wine, clicked on the X server, its menu's "Edit html" opens the HTML editor on the wizard's profile
// text, Apply writes into the wizard's control, and closing the wizard closes the editor.

#include <cstdlib>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>

#include "WineProgramFixture.h"
#include "dialogs/HtmlEditor.h"

namespace kestrelite::test {
namespace {

QMenu* ShownMenu(const QString& name) {
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        auto* menu = qobject_cast<QMenu*>(widget);
        if (menu != nullptr && menu->objectName() == name && menu->isVisible()) {
            return menu;
        }
    }
    return nullptr;
}

using WineProgramWizardTest = WineProgramFixture;

TEST_P(WineProgramWizardTest, TheButtonsMenuOpensTheEditorOnTheWizardsTextAndApplyWritesItBack) {
    StartFake();
    StartProgram();
    WindowHandle requested = 0;
    QObject::connect(form_.get(), &MainForm::EditorRequested, form_.get(),
                     [&](WindowHandle button) { requested = button; });
    Open("wiz", "wizard", "<b>My profile</b>");

    // Seen from inside the messenger: its child with id 1 is the program's button, where the hooks place it.
    std::vector<std::string> button;
    ASSERT_TRUE(WaitUntil(
        [&] {
            if (button.size() != 13) {
                button = Ask("button\twiz", "(button|none)\twiz.*");
            }
            return button.size() == 13;
        },
        HangLimitMs))
        << "no button in the wizard";
    EXPECT_EQ(std::vector<std::string>(button.begin() + 3, button.begin() + 9),
              (std::vector<std::string>{"183", "242", "75", "23", "Button", "Kestrelite"}));

    // A click where the X server shows the button (BM_CLICK from inside when there is no xdotool).
    if (std::system("command -v xdotool >/dev/null") == 0) {
        const std::string click = "timeout 20 xdotool mousemove " + button[11] + " " + button[12] + " click 1";
        ASSERT_EQ(std::system(click.c_str()), 0);
    } else {
        Ask("click\twiz", "clicked\twiz");
    }
    Await(*fake_, "command\twiz\t1");
    ASSERT_TRUE(WaitUntil([] { return ShownMenu("mnupro") != nullptr; }, HangLimitMs)) << "the button's menu shows";
    QMenu* menu = ShownMenu("mnupro");
    menu->findChild<QAction*>("mnuedith")->trigger();
    menu->hide();

    ASSERT_NE(requested, 0u);
    // The program's side: the mirror of the button, in the mirror of the wizard, as the hooks created it.
    EXPECT_EQ(desktop_.GetParent(requested),
              desktop_.FindWindow("FakeProfileWizard", "Create a Profile - Searchable Directory"));
    EXPECT_EQ(desktop_.ControlId(requested), 1);
    const std::optional<WindowRect> place = desktop_.WindowPlace(requested);
    ASSERT_TRUE(place.has_value());
    EXPECT_EQ((std::vector<int>{place->x, place->y, place->width, place->height}),
              (std::vector<int>{183, 242, 75, 23}));
    HtmlEditor* editor = dialogs_->Editors().EditorOf(requested);
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(editor->isVisible());
    EXPECT_EQ(editor->findChild<QPlainTextEdit*>("htm")->toPlainText(), "<b>My profile</b>");

    editor->findChild<QPlainTextEdit*>("htm")->setPlainText("<i>edited</i> profile");
    editor->findChild<QPushButton*>("apply")->click();
    std::vector<std::string> text;
    EXPECT_TRUE(WaitUntil(
        [&] {
            if (text.size() != 3 || text[2] != "<i>edited</i> profile") {
                text = Ask("text\twiz", "text\twiz\t.*");
            }
            return text.size() == 3 && text[2] == "<i>edited</i> profile";
        },
        HangLimitMs))
        << "the wizard holds " << (text.size() == 3 ? text[2] : "nothing");

    Ask("close\twiz", "closed\twiz");
    EXPECT_TRUE(WaitUntil([&] { return dialogs_->Editors().EditorOf(requested) == nullptr; }, HangLimitMs))
        << "closing the wizard closes its editor";
}

INSTANTIATE_TEST_SUITE_P(, WineProgramWizardTest, ::testing::ValuesIn(WineBitnesses),
                         [](const auto& info) { return info.param; });

} // namespace
} // namespace kestrelite::test
