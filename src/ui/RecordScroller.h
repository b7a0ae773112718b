#pragma once

#include <QScrollBar>

namespace corvane::ui {

// HScroll1, the record scroller. A scroll bar answers the arrow keys as a vertical one does,
// Left moving forward; this one goes back with Left and Page Up and forward with Right and
// Page Down, Home and End going to the first and the last record.
class RecordScroller : public QScrollBar {
public:
    explicit RecordScroller(QWidget* parent) : QScrollBar(Qt::Horizontal, parent) {}

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

}  // namespace corvane::ui
