#pragma once

// Where the HTML editor's text box and buttons go for a given inner size: the text box fills the window but
// for a 3-pixel margin and the button row; " Apply " and " Cancel " sit at the bottom right.

#include <optional>

#include <QRect>
#include <QSize>

namespace kestrelite {

struct EditorLayout {
    QRect htm;
    QRect apply;
    QRect cancel;
};

/// The layout for an inner area of `inner` pixels, given the buttons' preferred sizes. Buttons are at least
/// 70 by 27 pixels and grow to their preferred size, so a caption is never cut. With buttons of 70 by 27:
/// htm at 3,3 sized inner width - 6 by inner height - 38; apply at inner width - 150, inner height - 30;
/// cancel at inner width - 73, inner height - 30. nullopt when the area is too small to hold them all (as
/// for a minimised window); the caller then leaves the widgets where they are.
std::optional<EditorLayout> LayOutEditor(QSize inner, QSize applyHint, QSize cancelHint);

/// The smallest inner size for which LayOutEditor gives a layout with a text box at least one line high.
QSize SmallestEditorSize(QSize applyHint, QSize cancelHint, int lineHeight);

} // namespace kestrelite
