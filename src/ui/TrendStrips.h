#pragma once

#include <qcustomplot.h>
#include <QLocale>
#include <QObject>
#include <QPen>
#include <QSharedPointer>
#include <QString>
#include <optional>
#include <vector>

#include "series/SeriesTrace.h"

namespace corvane {
class SeriesStore;
}

namespace corvane::ui {

class TrendPlot;
class UtcTimeTicker;
class ValueTicker;

// A channel's pen, the same whatever else is ticked: one of twenty colours that stay apart on
// white, by the channel's place among the recorded channels; past twenty, a dash pattern
// tells the channels of one colour apart.
QPen channelPen(int channel);
// The two uptime channels record texts, not numbers.
bool isTextChannel(int channel);
// A strip's legend: its channels' names, in its top left corner.
QCPLegend* legendOf(const QCPAxisRect* strip);

// The strips of the trend plot and the ticked channels drawn in them. A channel gets a strip
// of its own, with its own value axis scaled to its samples in view; with the grouping by
// unit on, channels of one unit share a strip (channels without a unit keep their own: a
// Unix time and a battery level have nothing in common). A text channel is always a strip of
// its own: a mark at each change of its text, and the text beside it where there is room.
// Strips are at least stripHeight() pixels high; those that do not fit are scrolled to.
class TrendStrips : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultStripHeight = 60;
    static constexpr int kSmallestStripHeight = 40;

    struct Trace {
        int channel = 0;
        bool isText = false;
        QString unit;
        QString name;  // "888 EPS Battery", with " [V]" for a unit
        QPen pen;
        SeriesTrace data;
        std::vector<QString> texts;        // a text channel's texts, one per sample
        std::vector<std::size_t> changes;  // a text channel's samples where its text changes
        QSharedPointer<QCPGraphDataContainer> linePoints, dotPoints;
        QCPGraph* line = nullptr;  // numbers: the line, broken at gaps; texts: the marks of changes
        QCPGraph* dots = nullptr;  // numbers with no neighbour to draw a line to
        QCPItemTracer* tracer = nullptr;
        std::vector<QCPItemText*> labels;
        QCPAxisRect* strip = nullptr;
        bool hidden = false;
    };

    explicit TrendStrips(TrendPlot* plot);

    // The ticked channels in their order; samples are read for those not read yet, in one
    // pass over the store.
    void setChannels(const std::vector<int>& channels, const SeriesStore& store);
    // Every ticked channel's samples read anew.
    void reload(const SeriesStore& store);
    const std::vector<Trace>& traces() const { return traces_; }
    const Trace* traceOf(int channel) const;

    void setLocale(const QLocale& locale);
    void setGroupByUnit(bool on);
    bool groupByUnit() const { return groupByUnit_; }
    void setStripHeight(int pixels);
    int stripHeight() const { return stripHeight_; }
    void setFirstStrip(int first);
    int firstStrip() const;
    int stripsShown() const;
    int stripCount() const;
    // Hides a channel's series (the legend's click), or shows it again.
    void setHidden(int channel, bool hidden);

    // Every strip's values to the samples in the time in view, but those the user zoomed
    // into with a box (until clearValueZoom).
    void fitValues();
    void clearValueZoom();
    // The first and last time of a ticked channel's samples (numbers that are finite, and
    // texts); none without one.
    std::optional<std::pair<double, double>> timeSpan() const;
    // Lays the strips out for the plot's size, after a resize.
    void relayout();
    // Where a text strip writes its texts, for the time in view.
    void placeTextLabels();

signals:
    // The strips, or how many of them fit, changed: a scroll bar has a new range.
    void stripsChanged();

private:
    void load(const std::vector<Trace*>& traces, const SeriesStore& store);
    void rebuild();
    void clearPlot();
    void fitStrip(QCPAxisRect* strip);
    void legendClicked(QCPAbstractLegendItem* item);

    TrendPlot* plot_;
    QSharedPointer<UtcTimeTicker> timeTicker_;
    QSharedPointer<ValueTicker> valueTicker_;
    std::vector<Trace> traces_;
    std::vector<QCPAxisRect*> zoomed_;  // strips whose values the user zoomed into
    bool groupByUnit_ = false;
    int stripHeight_ = kDefaultStripHeight;
    int first_ = 0;
};

}  // namespace corvane::ui
