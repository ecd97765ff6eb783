/*
 * Draws a fixed 18 by 18 clickable swatch. The stored 0x00BBGGRR value is split into red, green
 * and blue bytes only when painting.
 */
#include "dialogs/ColorBox.h"

#include <QPainter>

namespace kestrelite {

ColorBox::ColorBox(QWidget* parent) : QAbstractButton(parent) {
    setCursor(Qt::PointingHandCursor);
    setFixedSize(sizeHint());
}

void ColorBox::SetColor(std::int32_t color) {
    // Masking keeps Color() equal to what is drawn: 0x12345678 is stored as 0x00345678.
    color_ = color & 0x00FFFFFF;
    update();
}

QSize ColorBox::sizeHint() const {
    return {18, 18};
}

void ColorBox::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    // The low byte is red, so 0x000000FF paints pure red and 0x00FF0000 pure blue.
    painter.setBrush(QColor(color_ & 0xFF, (color_ >> 8) & 0xFF, (color_ >> 16) & 0xFF));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

} // namespace kestrelite
