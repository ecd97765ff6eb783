#include "dialogs/LogoPicture.h"

#include "shell/ProgramIcon.h"

namespace kestrelite {

LogoPicture::LogoPicture(QWidget* parent) : QLabel(parent) {
    setObjectName("top");
    setFixedSize(300, 40);
    setPixmap(ProgramLogo(devicePixelRatioF()));
}

void LogoPicture::paintEvent(QPaintEvent* event) {
    // A window moved to a screen of another ratio draws the logo anew for it.
    if (pixmap().devicePixelRatio() != devicePixelRatioF()) {
        setPixmap(ProgramLogo(devicePixelRatioF()));
    }
    QLabel::paintEvent(event);
}

} // namespace kestrelite
