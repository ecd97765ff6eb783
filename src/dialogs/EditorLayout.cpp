#include "dialogs/EditorLayout.h"

#include <algorithm>

namespace kestrelite {
namespace {

constexpr int kMargin = 3;
constexpr int kButtonGap = 7;
constexpr int kRowGap = 5;
constexpr int kButtonWidth = 70;
constexpr int kButtonHeight = 27;

} // namespace

std::optional<EditorLayout> LayOutEditor(QSize inner, QSize applyHint, QSize cancelHint) {
    const int cancelWidth = std::max(kButtonWidth, cancelHint.width());
    const int applyWidth = std::max(kButtonWidth, applyHint.width());
    const int height = std::max({kButtonHeight, applyHint.height(), cancelHint.height()});
    const int y = inner.height() - kMargin - height;
    const int cancelX = inner.width() - kMargin - cancelWidth;
    const int applyX = cancelX - kButtonGap - applyWidth;
    const QRect htm(kMargin, kMargin, inner.width() - 2 * kMargin, y - kRowGap - kMargin);
    if (applyX < kMargin || htm.width() <= 0 || htm.height() <= 0) {
        return std::nullopt;
    }
    return EditorLayout{htm, QRect(applyX, y, applyWidth, height), QRect(cancelX, y, cancelWidth, height)};
}

QSize SmallestEditorSize(QSize applyHint, QSize cancelHint, int lineHeight) {
    const int width = 2 * kMargin + std::max(kButtonWidth, applyHint.width()) + kButtonGap +
                      std::max(kButtonWidth, cancelHint.width());
    const int height = std::max({kButtonHeight, applyHint.height(), cancelHint.height()}) + kRowGap + 2 * kMargin +
                       std::max(1, lineHeight);
    return {width, height};
}

} // namespace kestrelite
