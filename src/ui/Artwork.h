#pragma once

#include <QIcon>
#include <QImage>
#include <QSize>

namespace corvane::ui {

// The program's own pictures, drawn rather than stored so that they stay sharp at any size.
// Neither needs a running application: the build renders the icon files from the same code.

// The application icon: the satellite over the Earth's rim, sending its telemetry down.
QImage paintAppIcon(int size);
QIcon appIcon();

// The about box's picture: a ground station under a pass of the satellite.
QImage paintAboutPicture(QSize size);

}  // namespace corvane::ui
