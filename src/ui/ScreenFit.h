#pragma once

#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QSize>

namespace corvane::ui {

// Where a window of fixed layout goes on a screen, and how big it can be there.
struct WindowFit {
    QSize size;       // the window without its frame
    QPoint position;  // its top-left corner, frame excluded, in screen coordinates
    bool scrolls = false;
};

// natural: the window's content at its full size (menu bar and client area); available: the
// screen's area free of panels; frame: the window manager's frame around the window;
// scrollBar: the width of a scroll bar. Where the content fits, the window has its natural
// size, centred. Where it does not, it gets the largest size that fits, a scroll bar on each
// side that is cut (and its width on the other side, while that fits); it is centred where
// that leaves room and kept to the top-left of the area otherwise, so that its title and menu
// bar are never off the screen.
WindowFit fitWindow(QSize natural, QRect available, QMargins frame, int scrollBar);

// A window that is not resized: centred on the area, its frame's top-left kept inside.
QPoint centredPosition(QSize size, QRect available, QMargins frame);

}  // namespace corvane::ui
