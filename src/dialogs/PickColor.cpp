#include "dialogs/PickColor.h"

#include <QColorDialog>

namespace kestrelite {
namespace {

QColor FromBgr(std::int32_t value) {
    return QColor(value & 0xFF, (value >> 8) & 0xFF, (value >> 16) & 0xFF);
}

std::int32_t ToBgr(const QColor& color) {
    return color.red() | (color.green() << 8) | (color.blue() << 16);
}

} // namespace

std::int32_t PickColor(QWidget* owner, std::int32_t initial, std::array<std::int32_t, 16>& custom) {
    // The colour dialog keeps its custom colours program-wide; lend it the caller's table for this call.
    for (int i = 0; i < 16; ++i) {
        QColorDialog::setCustomColor(i, FromBgr(custom[i]));
    }
    QColorDialog dialog(FromBgr(initial), owner);
    dialog.setObjectName("PickColor");
    const bool chosen = dialog.exec() == QDialog::Accepted;
    for (int i = 0; i < 16; ++i) {
        custom[i] = ToBgr(QColorDialog::customColor(i));
    }
    return chosen ? ToBgr(dialog.selectedColor()) : -1;
}

} // namespace kestrelite
