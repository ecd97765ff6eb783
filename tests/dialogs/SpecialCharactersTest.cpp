// The special characters window: its card and its single instance.

#include <QLabel>
#include <QTextEdit>

#include "DialogFixture.h"
#include "dialogs/TokenCard.h"

namespace kestrelite {
namespace {

using test::DropClosedWindows;

class SpecialCharactersTest : public test::DialogFixture {
protected:
    QTextEdit& Card() { return *Owner().SpecialCharactersWindow()->findChild<QTextEdit*>("list"); }
};

TEST_F(SpecialCharactersTest, ShowsTheLogoAndTheTwentyFiveLinesCentred) {
    emit Main().SpecialCharactersRequested();
    SpecialCharacters* window = Owner().SpecialCharactersWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    EXPECT_EQ(window->windowTitle(), "Kestrelite 8.0 - Special Characters");
    EXPECT_EQ(window->findChild<QLabel*>("top")->pixmap().size(), QSize(300, 40));

    QStringList lines = Card().toPlainText().split('\n');
    ASSERT_EQ(lines.size(), 26);
    EXPECT_EQ(lines.takeLast(), "") << "the last line ends with a line break too";
    for (int i = 0; i < 25; ++i) {
        SCOPED_TRACE(i);
        // Each token's line goes on with its value now (see ProfileWindowTest), the other lines are as they are.
        const std::string line = lines[i].toStdString();
        EXPECT_TRUE(line == TokenCardLines[i] ||
                    (TokenCardLines[i].starts_with('%') && line.starts_with(std::string(TokenCardLines[i]) + ": ")))
            << line;
    }
    EXPECT_EQ(Card().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // The user can select and copy the card, not change it; the title fits.
    EXPECT_TRUE(Card().isReadOnly());
    EXPECT_TRUE(Card().textInteractionFlags() & Qt::TextSelectableByKeyboard);
    EXPECT_GT(window->width(), window->fontMetrics().horizontalAdvance(window->windowTitle()) + 100);
}

TEST_F(SpecialCharactersTest, OneWindowThatShowsTheCardAnewAfterClosing) {
    Owner().ShowSpecialCharacters();
    SpecialCharacters* first = Owner().SpecialCharactersWindow();
    Card().setPlainText("replaced");
    Owner().ShowSpecialCharacters();
    EXPECT_EQ(Owner().SpecialCharactersWindow(), first);

    first->close();
    DropClosedWindows();
    EXPECT_EQ(Owner().SpecialCharactersWindow(), nullptr);
    Owner().ShowSpecialCharacters();
    EXPECT_TRUE(Card().toPlainText().startsWith("---Winamp---\n%ws = "));
}

} // namespace
} // namespace kestrelite
