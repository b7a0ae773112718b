#include "TrendPlot.h"

namespace corvane::ui {

namespace {

// A box narrower or lower than this is a click or a slip of the hand, not a zoom.
constexpr int kSmallestBox = 5;

}  // namespace

TrendPlot::TrendPlot(QWidget* parent) : QCustomPlot(parent)
{
    setMouseTracking(true);
    setInteractions(QCP::iRangeDrag | QCP::iRangeZoom);
    axisRect()->setRangeDrag(Qt::Horizontal);
    axisRect()->setRangeZoom(Qt::Horizontal);
    axisRect()->setRangeDragAxes(xAxis, nullptr);
    axisRect()->setRangeZoomAxes(xAxis, nullptr);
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
    cursorLine_ = new QCPItemStraightLine(this);
    cursorLine_->setLayer(cursorLayer_);
    cursorLine_->setPen(QPen(QColor(0x40, 0x40, 0x40), 1, Qt::DashLine));
    cursorLine_->setSelectable(false);
    // Time on the key axis, and from the top to the bottom of the axis rect whatever the value axes show.
    for (QCPItemPosition* p : {cursorLine_->point1, cursorLine_->point2}) {
        p->setAxes(xAxis, yAxis);
        p->setAxisRect(axisRect());
        p->setTypeX(QCPItemPosition::ptPlotCoords);
        p->setTypeY(QCPItemPosition::ptAxisRectRatio);
    }
    cursorLine_->setVisible(false);
}

void TrendPlot::setBoxZoom(bool on)
{
    boxZoom_ = on;
    setSelectionRectMode(on ? QCP::srmCustom : QCP::srmNone);
}

void TrendPlot::showCursor(double key)
{
    cursorLine_->point1->setCoords(key, 0);
    cursorLine_->point2->setCoords(key, 1);
    cursorLine_->setVisible(true);
}

void TrendPlot::hideCursor() { cursorLine_->setVisible(false); }

bool TrendPlot::cursorShown() const { return cursorLine_->visible(); }

double TrendPlot::cursorKey() const { return cursorLine_->point1->key(); }

void TrendPlot::zoomToBox(const QRect& box)
{
    const QRect b = box.normalized();
    if (b.width() < kSmallestBox || b.height() < kSmallestBox) return;
    QList<QCPAxis*> axes{xAxis};
    for (QCPAxis* a : axisRect()->axes(QCPAxis::atLeft | QCPAxis::atRight))
        if (a->visible()) axes.append(a);
    axisRect()->zoom(QRectF(b), axes);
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
    if (axisRect()->rect().contains(pos.toPoint())) emit cursorMoved(xAxis->pixelToCoord(pos.x()));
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
