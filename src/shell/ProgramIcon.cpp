#include "shell/ProgramIcon.h"

#include <algorithm>

#include <QFont>
#include <QIconEngine>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include "core/ProgramTitle.h"

namespace kestrelite {
namespace {

// The tile's colours in each look: the sky's top and bottom, the wing and the tail.
struct TileColours {
    QColor skyTop, skyBottom, wing, tail;
};

TileColours ColoursOf(IconLook look) {
    if (look == IconLook::NotListening) {
        return {QColor(0x9c, 0xa3, 0xab), QColor(0x5c, 0x63, 0x6b), QColor(0xd6, 0xd6, 0xd6), QColor(0xf0, 0xf0, 0xf0)};
    }
    return {QColor(0x3a, 0x8d, 0xde), QColor(0x1c, 0x4e, 0x8a), QColor(0xf2, 0x9b, 0x38), QColor(0xfb, 0xe3, 0xc0)};
}

// The "no entry" mark in the lower right quarter: a red disc in a white ring with a white bar, large enough to
// read at 16 pixels.
void PaintStopMark(QPainter& painter, qreal side) {
    const QRectF disc(side * 0.46, side * 0.46, side * 0.54, side * 0.54);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::white);
    painter.drawEllipse(disc);
    const qreal ring = std::max(side * 0.06, 1.0);
    painter.setBrush(QColor(0xd7, 0x2c, 0x24));
    painter.drawEllipse(disc.adjusted(ring, ring, -ring, -ring));
    const qreal barHeight = std::max(side * 0.09, 1.5);
    painter.setBrush(Qt::white);
    painter.drawRect(
        QRectF(disc.left() + disc.width() * 0.24, disc.center().y() - barHeight / 2, disc.width() * 0.52, barHeight));
}

// Draws the tile into a square of side `side` at the painter's origin.
void PaintTile(QPainter& painter, qreal side, IconLook look = IconLook::Listening) {
    const TileColours colours = ColoursOf(look);
    painter.setRenderHint(QPainter::Antialiasing);
    QLinearGradient sky(0, 0, 0, side);
    sky.setColorAt(0, colours.skyTop);
    sky.setColorAt(1, colours.skyBottom);
    painter.setPen(Qt::NoPen);
    painter.setBrush(sky);
    painter.drawRoundedRect(QRectF(0, 0, side, side), side * 0.18, side * 0.18);

    // A swept wing and a short tail: the kestrel hovering.
    QPainterPath wing;
    wing.moveTo(side * 0.12, side * 0.58);
    wing.cubicTo(side * 0.35, side * 0.22, side * 0.62, side * 0.20, side * 0.90, side * 0.30);
    wing.cubicTo(side * 0.66, side * 0.36, side * 0.52, side * 0.46, side * 0.46, side * 0.62);
    wing.cubicTo(side * 0.36, side * 0.54, side * 0.24, side * 0.54, side * 0.12, side * 0.58);
    painter.setBrush(colours.wing);
    painter.drawPath(wing);
    QPainterPath tail;
    tail.moveTo(side * 0.44, side * 0.60);
    tail.lineTo(side * 0.56, side * 0.86);
    tail.lineTo(side * 0.40, side * 0.84);
    tail.closeSubpath();
    painter.setBrush(colours.tail);
    painter.drawPath(tail);
    if (look == IconLook::NotListening) {
        PaintStopMark(painter, side);
    }
}

// Draws the tile afresh at whatever size and pixel ratio the icon is asked for, so it stays sharp on every screen;
// the standard sizes are the ones offered to whoever lists them (a tray host, the window manager).
class DrawnIconEngine : public QIconEngine {
public:
    explicit DrawnIconEngine(IconLook look) : look_(look) {}

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode, QIcon::State) override {
        const int side = std::min(rect.width(), rect.height());
        painter->save();
        painter->translate(rect.x() + (rect.width() - side) / 2.0, rect.y() + (rect.height() - side) / 2.0);
        PaintTile(*painter, side, look_);
        painter->restore();
    }

    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override {
        return scaledPixmap(size, mode, state, 1.0);
    }

    // size comes in device pixels: the logical size times scale.
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override {
        QPixmap pixmap(size);
        pixmap.fill(Qt::transparent);
        QPainter painter(&pixmap);
        paint(&painter, QRect(QPoint(0, 0), size), mode, state);
        painter.end();
        pixmap.setDevicePixelRatio(scale);
        return pixmap;
    }

    QList<QSize> availableSizes(QIcon::Mode, QIcon::State) override {
        QList<QSize> sizes;
        for (const int side : {16, 22, 24, 32, 48, 64, 128, 256}) {
            sizes.append(QSize(side, side));
        }
        return sizes;
    }

    QIconEngine* clone() const override { return new DrawnIconEngine(look_); }
    QString key() const override { return QStringLiteral("kestrelite-drawn"); }

private:
    IconLook look_;
};

} // namespace

QIcon ProgramIcon(IconLook look) {
    return QIcon(new DrawnIconEngine(look));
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
