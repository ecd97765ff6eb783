#pragma once

#include <QIcon>
#include <QPixmap>

namespace kestrelite {

/// How the icon looks: in colour while the proxy listens; greyed, with a red "no entry" mark in its lower right
/// corner, while it does not.
enum class IconLook { Listening, NotListening };

/// The program's icon: a kestrel's wing over a sky-blue tile, drawn afresh at every size and device pixel ratio
/// it is asked for.
QIcon ProgramIcon(IconLook look = IconLook::Listening);

/// The program's logo (300 x 40): the icon and the program's name, for the About page and the token card. It is
/// drawn at the given device pixel ratio, so that a screen of that ratio shows it sharp: 600 x 80 pixels at 2,
/// still 300 x 40 in the layout.
QPixmap ProgramLogo(qreal devicePixelRatio = 1.0);

} // namespace kestrelite
