/*
 * Places a window of fixed content on a screen's free area. fitWindow decides which scroll bars
 * the content needs, sizes the window within the room left by the frame, and then centres it with
 * centredPosition.
 */
#include "ScreenFit.h"

#include <algorithm>

namespace corvane::ui {

QPoint centredPosition(QSize size, QRect available, QMargins frame)
{
    const QSize outer = size.grownBy(frame);
    // Where the outer size exceeds the area, the offset is clamped to 0, keeping the frame's
    // top-left at the area's top-left.
    const int left = available.left() + std::max(0, (available.width() - outer.width()) / 2);
    const int top = available.top() + std::max(0, (available.height() - outer.height()) / 2);
    return {left + frame.left(), top + frame.top()};
}

WindowFit fitWindow(QSize natural, QRect available, QMargins frame, int scrollBar)
{
    const QSize room = available.size().shrunkBy(frame);
    bool wide = natural.width() > room.width();    // needs the horizontal scroll bar
    bool tall = natural.height() > room.height();  // needs the vertical one
    // A scroll bar on one side takes room on the other.
    if (tall && !wide) wide = natural.width() + scrollBar > room.width();
    // Example: room 800x600, natural 790x700 is tall; 790+16 exceeds 800, so it is also wide,
    // giving 800x600.
    if (wide && !tall) tall = natural.height() + scrollBar > room.height();

    WindowFit fit;
    fit.scrolls = wide || tall;
    fit.size = QSize(std::min(room.width(), natural.width() + (tall ? scrollBar : 0)),
                     std::min(room.height(), natural.height() + (wide ? scrollBar : 0)))
                   .expandedTo(QSize(1, 1));
    fit.position = centredPosition(fit.size, available, frame);
    return fit;
}

}  // namespace corvane::ui
