// The logo on a screen of device pixel ratio 2: drawn with twice the pixels, in the same 300 x 40 place.

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>

#include "DialogFixture.h"
#include "shell/ProgramIcon.h"

namespace kestrelite {
namespace {

class ScaledDrawingTest : public test::DialogFixture {};

TEST_F(ScaledDrawingTest, LogoIsDrawnAtTheScreensRatio) {
    ASSERT_EQ(QGuiApplication::primaryScreen()->devicePixelRatio(), 2.0);
    Owner().ShowOptions();
    Owner().ShowSpecialCharacters();
    QWidget* windows[] = {Owner().Options(), Owner().SpecialCharactersWindow()};
    for (QWidget* window : windows) {
        ASSERT_NE(window, nullptr);
        SCOPED_TRACE(window->objectName().toStdString());
        const auto* top = window->findChild<QLabel*>("top");
        ASSERT_NE(top, nullptr);
        EXPECT_EQ(top->size(), QSize(300, 40));
        EXPECT_EQ(top->pixmap().devicePixelRatio(), 2.0);
        EXPECT_EQ(top->pixmap().size(), QSize(600, 80));
    }
}

TEST_F(ScaledDrawingTest, LogoOfAnyRatioKeepsItsPlace) {
    for (const qreal ratio : {1.0, 1.5, 2.0, 3.0}) {
        SCOPED_TRACE(ratio);
        const QPixmap logo = ProgramLogo(ratio);
        EXPECT_EQ(logo.deviceIndependentSize(), QSizeF(300, 40));
        EXPECT_EQ(logo.devicePixelRatio(), ratio);
    }
    EXPECT_EQ(ProgramLogo(1.5).size(), QSize(450, 60));
}

} // namespace
} // namespace kestrelite
