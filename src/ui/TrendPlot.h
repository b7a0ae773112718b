#pragma once

#include <qcustomplot.h>

namespace corvane::ui {

// The trend window's plot: time on the bottom axis, the value axes beside it. The wheel
// zooms time and a left drag pans it; with the box zoom on, or with Ctrl held, a left drag
// draws a box that time and every value axis zoom to. A double click asks for the whole
// run. The cursor line lives on a layer of its own, so that following the mouse repaints
// that layer alone and never the graphs.
class TrendPlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit TrendPlot(QWidget* parent = nullptr);

    void setBoxZoom(bool on);
    bool boxZoom() const { return boxZoom_; }

    // The vertical cursor line at a key, or hidden.
    void showCursor(double key);
    void hideCursor();
    bool cursorShown() const;
    double cursorKey() const;
    QCPLayer* cursorLayer() const { return cursorLayer_; }

    // Zooms time and every visible value axis to a box given in pixels, as a box drag does.
    void zoomToBox(const QRect& box);

signals:
    void cursorMoved(double key);
    void fitRequested();

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    bool boxZoom_ = false;
    bool boxForThisDrag_ = false;
    QCPLayer* cursorLayer_ = nullptr;
    QCPItemStraightLine* cursorLine_ = nullptr;
};

}  // namespace corvane::ui
