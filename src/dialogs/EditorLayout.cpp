/*
 * Computes the HTML editor's geometry from fixed margins and gaps plus the buttons' preferred
 * sizes. SmallestEditorSize adds up the same constants, so a window held at that minimum always
 * gets a layout from LayOutEditor: apply lands exactly at Margin, and the text box is lineHeight
 * high.
 */
#include "dialogs/EditorLayout.h"

#include <algorithm>

namespace kestrelite {
namespace {

constexpr int Margin = 3;
constexpr int ButtonGap = 7;
constexpr int RowGap = 5;
constexpr int ButtonWidth = 70;
constexpr int ButtonHeight = 27;

} // namespace

std::optional<EditorLayout> LayOutEditor(QSize inner, QSize applyHint, QSize cancelHint) {
    const int cancelWidth = std::max(ButtonWidth, cancelHint.width());
    const int applyWidth = std::max(ButtonWidth, applyHint.width());
    const int height = std::max({ButtonHeight, applyHint.height(), cancelHint.height()});
    // This is the top edge of the button row; the text box ends RowGap above it. With an inner
    // size of 457 by 269 and 70 by 27 buttons, y is 239, cancel x is 384, apply x is 307, and htm
    // is 451 by 231.
    const int y = inner.height() - Margin - height;
    const int cancelX = inner.width() - Margin - cancelWidth;
    const int applyX = cancelX - ButtonGap - applyWidth;
    const QRect htm(Margin, Margin, inner.width() - 2 * Margin, y - RowGap - Margin);
    if (applyX < Margin || htm.width() <= 0 || htm.height() <= 0) {
        return std::nullopt;
    }
    return EditorLayout{htm, QRect(applyX, y, applyWidth, height), QRect(cancelX, y, cancelWidth, height)};
}

QSize SmallestEditorSize(QSize applyHint, QSize cancelHint, int lineHeight) {
    const int width =
        2 * Margin + std::max(ButtonWidth, applyHint.width()) + ButtonGap + std::max(ButtonWidth, cancelHint.width());
    const int height = std::max({ButtonHeight, applyHint.height(), cancelHint.height()}) + RowGap + 2 * Margin +
                       std::max(1, lineHeight);
    return {width, height};
}

} // namespace kestrelite
