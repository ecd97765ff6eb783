#include "shell/ProgramIcon.h"

#include <QFont>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/ProgramTitle.h"

namespace kestrelite {
namespace {

// Draws the tile into a square of side `side` at the painter's origin.
void PaintTile(QPainter& painter, qreal side) {
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, side);
    sky.setColorAt(0, QColor(0x3a, 0x8d, 0xde));
    sky.setColorAt(1, QColor(0x1c, 0x4e, 0x8a));
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.18, side * 0.18);

    // A swept wing and a short tail: the kestrel hovering.
    QPainterPath wing;
    wing.moveTo(side * 0.12, side * 0.58);
    wing.cubicTo(side * 0.35, side * 0.22, side * 0.62, side * 0.20, side * 0.90, side * 0.30);
    wing.cubicTo(side * 0.66, side * 0.36, side * 0.52, side * 0.46, side * 0.46, side * 0.62);
    wing.cubicTo(side * 0.36, side * 0.54, side * 0.24, side * 0.54, side * 0.12, side * 0.58);
    painter.setBrush(QColor(0xf2, 0x9b, 0x38));
    painter.drawPath(wing);
    QPainterPath tail;
    tail.moveTo(side * 0.44, side * 0.60);
    tail.lineTo(side * 0.56, side * 0.86);
    tail.lineTo(side * 0.40, side * 0.84);
    tail.closeSubpath();
    painter.setBrush(QColor(0xfb, 0xe3, 0xc0));
    painter.drawPath(tail);
}

} // namespace

QIcon ProgramIcon() {
    QIcon icon;
    for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
        QPixmap pixmap(side, side);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        PaintTile(painter, side);
        painter.end();
        icon.addPixmap(pixmap);
    }
    return icon;
}

QPixmap ProgramLogo(qreal devicePixelRatio) {
    QPixmap logo(QSize(300, 40) * devicePixelRatio);
    logo.setDevicePixelRatio(devicePixelRatio);
    logo.fill(QColor(0x1c, 0x4e, 0x8a));
    QPainter painter(&logo);
    painter.translate(4, 4);
    PaintTile(painter, 32);
    painter.resetTransform();
    QFont font = painter.font();
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    painter.setPen(Qt::white);
    painter.drawText(QRect(46, 0, 250, 40), Qt::AlignVCenter | Qt::AlignLeft, ProgramTitle);
    return logo;
}

} // namespace kestrelite
