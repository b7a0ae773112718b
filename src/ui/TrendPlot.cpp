#include "TrendPlot.h"

namespace corvane::ui {

namespace {

// A box narrower or lower than this is a click or a slip of the hand, not a zoom.
constexpr int kSmallestBox = 5;

}  // namespace

TrendPlot::TrendPlot(QWidget* parent) : QCustomPlot(parent)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::StrongFocus);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    // A pan redraws without antialiasing, and lines go to the painter whole.
    setNoAntialiasingOnDrag(true);
    setPlottingHint(QCP::phFastPolylines, true);

    selectionRect()->setPen(QPen(QColor(0x30, 0x60, 0xc0), 1, Qt::DashLine));
    selectionRect()->setBrush(QColor(0x30, 0x60, 0xc0, 0x28));
    connect(selectionRect(), &QCPSelectionRect::accepted, this,
            [this](const QRect& box, QMouseEvent*) { zoomToBox(box); });

    addLayer(QStringLiteral("cursor"), layer(QStringLiteral("overlay")), QCustomPlot::limBelow);
    cursorLayer_ = layer(QStringLiteral("cursor"));
    cursorLayer_->setMode(QCPLayer::lmBuffered);
    margins_ = new QCPMarginGroup(this);
    setUpStrip(axisRect());
}

void TrendPlot::setUpStrip(QCPAxisRect* rect)
{
    rect->setRangeDrag(Qt::Horizontal);
    rect->setRangeZoom(Qt::Horizontal);
    QCPAxis* keys = rect->axis(QCPAxis::atBottom);
    rect->setRangeDragAxes(keys, nullptr);
    rect->setRangeZoomAxes(keys, nullptr);
    // Value labels of different widths must not shift one strip's times against another's.
    rect->setMarginGroup(QCP::msLeft | QCP::msRight, margins_);
    connect(keys, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, &TrendPlot::followKeyRange);

    auto* line = new QCPItemStraightLine(this);
    line->setLayer(cursorLayer_);
    line->setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DashLine));
    line->setSelectable(false);
    line->setClipAxisRect(rect);
    // Time on the key axis, and from the top to the bottom of the strip whatever its values show.
    for (QCPItemPosition* p : {line->point1, line->point2}) {
        p->setAxes(keys, rect->axis(QCPAxis::atLeft));
        p->setAxisRect(rect);
        p->setTypeX(QCPItemPosition::ptPlotCoords);
        p->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
    line->setVisible(!strips_.empty() && strips_.front().cursor->visible());
    if (!strips_.empty()) {
        const QCPItemStraightLine* first = strips_.front().cursor;
        line->point1->setCoords(first->point1->key(), 0);
        line->point2->setCoords(first->point1->key(), 1);
    }
    strips_.push_back({rect, line});
}

void TrendPlot::followKeyRange(const QCPRange& range)
{
    if (syncingKeys_) return;
    syncingKeys_ = true;
    for (const Strip& s : strips_) s.rect->axis(QCPAxis::atBottom)->setRange(range);
    syncingKeys_ = false;
}

QCPAxisRect* TrendPlot::addStrip()
{
    auto* rect = new QCPAxisRect(this);
    rect->axis(QCPAxis::atBottom)->setRange(xAxis->range());
    setUpStrip(rect);
    rect->setVisible(false);
    return rect;
}

void TrendPlot::removeExtraStrips()
{
    while (strips_.size() > 1) {
        const Strip s = strips_.back();
        strips_.pop_back();
        removeItem(s.cursor);
        if (s.rect->layout() == plotLayout() && plotLayout()->take(s.rect)) plotLayout()->simplify();
        // Its graphs go with it: QCustomPlot removes the plottables of a removed axis.
        for (QCPAbstractPlottable* p : s.rect->plottables()) removePlottable(p);
        delete s.rect;
    }
    showStrips(0, 1);
}

void TrendPlot::showStrips(int first, int count)
{
    for (const Strip& s : strips_)
        if (s.rect->layout() == plotLayout() && plotLayout()->take(s.rect)) plotLayout()->simplify();
    first_ = std::clamp(first, 0, stripCount() - 1);
    shown_ = std::clamp(count, 1, stripCount() - first_);
    for (int i = 0; i < stripCount(); ++i) {
        const Strip& s = strips_[static_cast<std::size_t>(i)];
        const bool shown = i >= first_ && i < first_ + shown_;
        s.rect->setVisible(shown);
        s.cursor->setVisible(shown && strips_.front().cursor->visible());
        s.rect->axis(QCPAxis::atBottom)->setTickLabels(i == first_ + shown_ - 1);
        if (shown) plotLayout()->addElement(i - first_, 0, s.rect);
    }
    // The strip with the time labels is taller by them: the others get as much room for values.
    QList<double> stretch;
    for (int i = 0; i < shown_; ++i) stretch.append(1);
    plotLayout()->setRowStretchFactors(stretch);
}

QCPAxis* TrendPlot::timeAxis() const { return strip(first_ + shown_ - 1)->axis(QCPAxis::atBottom); }

QCPAxisRect* TrendPlot::stripAt(const QPointF& pos) const
{
    for (const Strip& s : strips_)
        if (s.rect->visible() && s.rect->rect().contains(pos.toPoint())) return s.rect;
    return nullptr;
}

void TrendPlot::setBoxZoom(bool on)
{
    boxZoom_ = on;
    setSelectionRectMode(on ? QCP::srmCustom : QCP::srmNone);
}

void TrendPlot::showCursor(double key)
{
    for (const Strip& s : strips_) {
        s.cursor->point1->setCoords(key, 0);
        s.cursor->point2->setCoords(key, 1);
        s.cursor->setVisible(s.rect->visible());
    }
    strips_.front().cursor->setVisible(true);
}

void TrendPlot::hideCursor()
{
    for (const Strip& s : strips_) s.cursor->setVisible(false);
}

bool TrendPlot::cursorShown() const { return strips_.front().cursor->visible(); }

double TrendPlot::cursorKey() const { return strips_.front().cursor->point1->key(); }

void TrendPlot::zoomToBox(const QRect& box)
{
    const QRect b = box.normalized();
    if (b.width() < kSmallestBox || b.height() < kSmallestBox) return;
    QCPAxisRect* rect = stripAt(b.center());
    if (!rect) rect = axisRect();
    // From the first pixel to the last the box covers, not one past it. Every range is read
    // off the pixels before any is set: a new time range rescales the strips' values.
    const QRect inside = b.intersected(rect->rect());
    QCPAxis* keys = rect->axis(QCPAxis::atBottom);
    const QCPRange time(keys->pixelToCoord(inside.left()), keys->pixelToCoord(inside.right()));
    std::vector<std::pair<QCPAxis*, QCPRange>> values;
    for (QCPAxis* a : rect->axes(QCPAxis::atLeft | QCPAxis::atRight))
        if (a->visible())
            values.emplace_back(a, QCPRange(a->pixelToCoord(inside.bottom()), a->pixelToCoord(inside.top())));
    emit valuesZoomed(rect);
    keys->setRange(time);
    for (const auto& [axis, range] : values) axis->setRange(range);
    replot();
}

void TrendPlot::mousePressEvent(QMouseEvent* event)
{
    // Ctrl turns this one drag into a box; the selection rectangle starts in the press.
    boxForThisDrag_ = !boxZoom_ && event->button() == Qt::LeftButton && (event->modifiers() & Qt::ControlModifier);
    if (boxForThisDrag_) setSelectionRectMode(QCP::srmCustom);
    QCustomPlot::mousePressEvent(event);
}

void TrendPlot::mouseMoveEvent(QMouseEvent* event)
{
    QCustomPlot::mouseMoveEvent(event);
    const QPointF pos = event->position();
    if (QCPAxisRect* rect = stripAt(pos)) emit cursorMoved(rect->axis(QCPAxis::atBottom)->pixelToCoord(pos.x()));
}

void TrendPlot::mouseReleaseEvent(QMouseEvent* event)
{
    QCustomPlot::mouseReleaseEvent(event);
    if (boxForThisDrag_) {
        boxForThisDrag_ = false;
        setSelectionRectMode(QCP::srmNone);
    }
}

void TrendPlot::mouseDoubleClickEvent(QMouseEvent* event)
{
    QCustomPlot::mouseDoubleClickEvent(event);
    if (event->button() == Qt::LeftButton) emit fitRequested();
}

}  // namespace corvane::ui
