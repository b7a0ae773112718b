#include "ChartView.h"

#include <QHelpEvent>
#include <QToolTip>
#include <algorithm>
#include <cmath>

#include "Fonts.h"

namespace corvane::ui {

namespace {

constexpr double kBarWidth = 0.8;  // in rows
constexpr int kPointReach = 8;     // pixels around a point of the line that still hit it
const QString kChartToolTip = QStringLiteral("graphical value");

}  // namespace

// The session's labels, of which only every drawEvery-th is written: turned upright, each
// takes a line's height across the axis, and closer ones would run into each other.
class ChartView::SpacedTicker : public QCPAxisTickerText {
public:
    int drawEvery = 1;
    bool drawn(double tick) const
    {
        const auto it = mTicks.constFind(tick);
        return it != mTicks.constEnd() && std::distance(mTicks.constBegin(), it) % drawEvery == 0;
    }

protected:
    QString getTickLabel(double tick, const QLocale& locale, QChar formatChar, int precision) override
    {
        return drawn(tick) ? QCPAxisTickerText::getTickLabel(tick, locale, formatChar, precision) : QString();
    }
};

ChartView::ChartView(QWidget* parent) : QCustomPlot(parent), ticker_(new SpacedTicker)
{
    setToolTip(kChartToolTip);
    setBackground(Qt::white);
    setAutoAddPlottableToLegend(false);
    setNoAntialiasingOnDrag(true);

    const QFont axisFont = uiFont(7.5);
    for (QCPAxis* axis : {xAxis, yAxis}) {
        axis->setTickLabelFont(axisFont);
        axis->setBasePen(QPen(Qt::black));
        axis->grid()->setPen(QPen(QColor(0xd0, 0xd0, 0xd0), 0, Qt::DotLine));
    }
    xAxis->setTicker(ticker_);
    xAxis->setSubTicks(false);
    xAxis->setTickLabelRotation(-90);
    xAxis->grid()->setVisible(false);
    yAxis->setNumberFormat(QStringLiteral("g"));
    yAxis->setNumberPrecision(8);

    barSeries_ = new QCPBars(xAxis, yAxis);
    barSeries_->setWidth(kBarWidth);
    barSeries_->setPen(QPen(QColor(0x1f, 0x3f, 0x8f)));
    barSeries_->setBrush(QColor(0x3c, 0x6e, 0xc8));
    lineSeries_ = addGraph(xAxis, yAxis);
    lineSeries_->setPen(QPen(QColor(0x3c, 0x6e, 0xc8), 1.5));
    lineSeries_->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, 4));
    lineSeries_->setVisible(false);

    // The state as built: no rows, an axis frame waiting for the first channel.
    xAxis->setRange(0, 1);
    yAxis->setRange(0, 1);
}

void ChartView::draw(Rows rows, bool bars)
{
    rows_ = std::move(rows);
    bars_ = bars;
    const int n = rowCount();

    QVector<double> keys(n), values(n);
    for (int r = 0; r < n; ++r) {
        keys[r] = r + 1;
        values[r] = rows_.values[static_cast<std::size_t>(r)];
    }
    barSeries_->setData(keys, values, true);
    lineSeries_->setData(keys, values, true);
    // Dense bars drawn with outlines would merge into one dark block.
    barSeries_->setPen(n > 200 ? QPen(Qt::NoPen) : QPen(QColor(0x1f, 0x3f, 0x8f)));
    barSeries_->setVisible(bars);
    lineSeries_->setVisible(!bars);

    // Up to 40 rows every row is labelled; beyond, one label (and one tick) every spacing rows.
    ticker_->clear();
    const int step = std::max(1, labelSpacing());
    for (int r = 1; r <= n; r += step) ticker_->addTick(r, rows_.labels.value(r - 1));

    xAxis->setRange(0.5, std::max(n, 1) + 0.5);
    // Half an upright label's height beside the last row, so that its label is not cut.
    const QFontMetrics labelMetrics(xAxis->tickLabelFont());
    QMargins least = axisRect()->minimumMargins();
    least.setRight(std::max(least.right(), labelMetrics.height() / 2 + 2));
    axisRect()->setMinimumMargins(least);
    if (n == 0) {
        yAxis->setRange(0, 1);
    } else {
        auto [lo, hi] = std::minmax_element(values.cbegin(), values.cend());
        double low = *lo, high = *hi;
        // Bars stand on zero; a line only needs its own span.
        if (bars) {
            low = std::min(low, 0.0);
            high = std::max(high, 0.0);
        }
        if (high - low <= 0) {
            const double pad = std::max(1.0, std::fabs(high) * 0.1);
            low -= pad;
            high += pad;
        } else {
            const double margin = (high - low) * 0.05;
            if (!bars || low < 0) low -= margin;
            high += margin;
        }
        yAxis->setRange(low, high);
    }
    // The axis's width is known once laid out: drawn once, then again with the labels thinned
    // when that width puts them closer than a line and a little air.
    ticker_->drawEvery = 1;
    replot();
    const double pitch = step * std::abs(xAxis->coordToPixel(2) - xAxis->coordToPixel(1));
    const int needed = labelMetrics.height() + 2;
    if (n > 0 && pitch > 0 && pitch < needed) {
        ticker_->drawEvery = static_cast<int>(std::ceil(needed / pitch));
        replot();
    }
}

QMap<double, QString> ChartView::drawnLabels() const
{
    QMap<double, QString> drawn;
    for (auto it = ticker_->ticks().constBegin(); it != ticker_->ticks().constEnd(); ++it)
        if (ticker_->drawn(it.key())) drawn.insert(it.key(), it.value());
    return drawn;
}

QMap<double, QString> ChartView::axisLabels() const { return ticker_->ticks(); }

QPoint ChartView::rowPosition(int row) const
{
    if (row < 1 || row > rowCount()) return {};
    return QPoint(qRound(xAxis->coordToPixel(row)),
                  qRound(yAxis->coordToPixel(rows_.values[static_cast<std::size_t>(row - 1)])));
}

int ChartView::rowAt(QPoint pos) const
{
    const int n = rowCount();
    if (n == 0 || !axisRect()->rect().contains(pos)) return 0;
    const double key = xAxis->pixelToCoord(pos.x());
    const int row = static_cast<int>(std::lround(key));
    if (row < 1 || row > n) return 0;
    const double value = rows_.values[static_cast<std::size_t>(row - 1)];
    if (bars_) {
        if (std::fabs(key - row) > kBarWidth / 2) return 0;
        const double top = yAxis->coordToPixel(value), base = yAxis->coordToPixel(0);
        // A bar of height zero is still found on its base line.
        const double from = std::min(top, base) - 2, to = std::max(top, base) + 2;
        return pos.y() >= from && pos.y() <= to ? row : 0;
    }
    // The nearest point of the line within reach; neighbours can be closer when rows are dense.
    int best = 0;
    double bestDistance = kPointReach;
    for (int r = std::max(1, row - 2); r <= std::min(n, row + 2); ++r) {
        const QPoint p = rowPosition(r);
        const double d = std::hypot(p.x() - pos.x(), p.y() - pos.y());
        if (d <= bestDistance) {
            bestDistance = d;
            best = r;
        }
    }
    return best;
}

QString ChartView::hoverText(QPoint pos) const
{
    const int row = rowAt(pos);
    if (row == 0) return {};
    const double value = rows_.values[static_cast<std::size_t>(row - 1)];
    const QString stamp = rows_.stamps.value(row - 1);
    const QString valueText = rows_.valueTexts.value(row - 1, QString::number(value, 'g', 10));
    return QStringLiteral("Record %1\n%2\n%3")
        .arg(row)
        .arg(stamp.isEmpty() ? QStringLiteral("(no time)") : stamp, valueText);
}

bool ChartView::event(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        auto* help = static_cast<QHelpEvent*>(event);
        const QString text = hoverText(help->pos());
        QToolTip::showText(help->globalPos(), text.isEmpty() ? kChartToolTip : text, this);
        return true;
    }
    return QCustomPlot::event(event);
}

void ChartView::mouseMoveEvent(QMouseEvent* event)
{
    QCustomPlot::mouseMoveEvent(event);
    // Once shown, the tip follows the pointer from bar to bar without waiting again.
    if (QToolTip::isVisible()) {
        const QPoint pos = event->position().toPoint();
        const QString text = hoverText(pos);
        QToolTip::showText(event->globalPosition().toPoint(), text.isEmpty() ? kChartToolTip : text, this);
    }
}

}  // namespace corvane::ui
