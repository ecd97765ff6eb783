#pragma once

#include <QIcon>
#include <QPixmap>

namespace kestrelite {

/// The program's icon: a kestrel's wing over a sky-blue tile, drawn at every size the icon is asked for.
QIcon ProgramIcon();

/// The program's logo (300 x 40): the icon and the program's name, for the About page and the token card.
QPixmap ProgramLogo();

} // namespace kestrelite
