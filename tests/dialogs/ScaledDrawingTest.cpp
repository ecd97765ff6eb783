// The logo and the icon on a screen of device pixel ratio 2: drawn with twice the pixels, in the same place.

#include <cstdlib>

#include <QGuiApplication>
#include <QIcon>
#include <QImage>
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

TEST_F(ScaledDrawingTest, IconIsDrawnWithThePixelsOfItsRatioAtAnySize) {
    const struct {
        int side;
        qreal ratio;
        int pixels;
    } cases[] = {{16, 2.0, 32}, {22, 2.0, 44}, {48, 1.5, 72}, {256, 2.0, 512}, {300, 1.0, 300}};
    const QIcon icon = ProgramIcon();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.side);
        const QPixmap pixmap = icon.pixmap(QSize(c.side, c.side), c.ratio);
        EXPECT_EQ(pixmap.size(), QSize(c.pixels, c.pixels));
        EXPECT_EQ(pixmap.devicePixelRatio(), c.ratio);
        // The tile fills the square: its middle is the sky, its corners are rounded off.
        const QImage image = pixmap.toImage();
        EXPECT_EQ(image.pixelColor(c.pixels / 2, c.pixels / 20).alpha(), 255);
        EXPECT_EQ(image.pixelColor(0, 0).alpha(), 0);
    }
}

// The tray shows whether the proxy listens: in colour when it does; greyed with a red mark when it does not, at
// every size a tray asks for.
TEST_F(ScaledDrawingTest, TheNotListeningIconIsGreyWithARedMarkAtEveryTraySize) {
    const QIcon listening = ProgramIcon(IconLook::Listening);
    const QIcon notListening = ProgramIcon(IconLook::NotListening);
    for (const int side : {16, 22, 24, 32, 48}) {
        for (const qreal ratio : {1.0, 2.0}) {
            SCOPED_TRACE(QString("%1 px at %2x").arg(side).arg(ratio).toStdString());
            const int pixels = static_cast<int>(side * ratio);
            const QImage on = listening.pixmap(QSize(side, side), ratio).toImage();
            const QImage off = notListening.pixmap(QSize(side, side), ratio).toImage();
            ASSERT_EQ(off.size(), QSize(pixels, pixels));
            // The sky near the top edge: blue, or grey.
            const QColor sky = on.pixelColor(pixels / 2, pixels / 10);
            const QColor greyed = off.pixelColor(pixels / 2, pixels / 10);
            EXPECT_GT(sky.blue(), sky.red() + 60);
            EXPECT_LT(std::abs(greyed.blue() - greyed.red()), 24);
            // The middle of the mark in the lower right corner: red, where the listening icon has sky.
            const QColor mark = off.pixelColor(pixels * 73 / 100, pixels * 62 / 100);
            EXPECT_GT(mark.red(), 170);
            EXPECT_LT(mark.green(), 90);
            EXPECT_EQ(mark.alpha(), 255);
        }
    }
}

} // namespace
} // namespace kestrelite
