#pragma once

#include <qcustomplot.h>

#include <vector>

namespace corvane::ui {

// The trend window's plot: strips stacked under one time axis. Each strip is an axis rect
// with a value axis of its own on the left; their time axes move together, and only the
// lowest strip on screen labels its times. The first strip is axisRect() with xAxis and
// yAxis, and is always there (an empty plot is that strip alone).
//
// The wheel zooms time and a left drag pans it; with the box zoom on, or with Ctrl held, a
// left drag draws a box that time and the values of the strip under it zoom to. A double
// click asks for the whole run. The cursor line lives on a layer of its own, so that
// following the mouse repaints that layer alone and never the graphs.
class TrendPlot : public QCustomPlot {
    Q_OBJECT
public:
    explicit TrendPlot(QWidget* parent = nullptr);

    // --- strips
    int stripCount() const { return static_cast<int>(strips_.size()); }
    QCPAxisRect* strip(int i) const { return strips_[static_cast<std::size_t>(i)].rect; }
    // A new strip at the bottom, its time axis on the others' range.
    QCPAxisRect* addStrip();
    // Removes all strips but the first.
    void removeExtraStrips();
    // Lays out `count` strips from `first` on top of each other; the others are hidden. The
    // last of them shows the time labels.
    void showStrips(int first, int count);
    int firstShown() const { return first_; }
    int shownCount() const { return shown_; }
    // The time axis with labels: the lowest strip's on screen.
    QCPAxis* timeAxis() const;
    // The strip a point is over, or nullptr.
    QCPAxisRect* stripAt(const QPointF& pos) const;

    void setBoxZoom(bool on);
    bool boxZoom() const { return boxZoom_; }

    // The vertical cursor line at a key, across every strip, or hidden.
    void showCursor(double key);
    void hideCursor();
    bool cursorShown() const;
    double cursorKey() const;
    QCPLayer* cursorLayer() const { return cursorLayer_; }

    // Zooms time and the value axes of the strip under a box given in pixels, as a box drag does.
    void zoomToBox(const QRect& box);

signals:
    void cursorMoved(double key);
    void fitRequested();
    // The user zoomed a strip's values with a box.
    void valuesZoomed(QCPAxisRect* strip);

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    struct Strip {
        QCPAxisRect* rect;
        QCPItemStraightLine* cursor;
    };
    void setUpStrip(QCPAxisRect* rect);
    void followKeyRange(const QCPRange& range);

    std::vector<Strip> strips_;
    QCPMarginGroup* margins_ = nullptr;
    int first_ = 0;
    int shown_ = 1;
    bool boxZoom_ = false;
    bool boxForThisDrag_ = false;
    bool syncingKeys_ = false;
    QCPLayer* cursorLayer_ = nullptr;
};

}  // namespace corvane::ui
