/*
 * Draws the chosen channels' series from a SeriesStore as graphs on the strips of a TrendPlot.
 * setChannels or reload reads the data through load, which turns each series into ready point
 * containers (a broken line, lone dots, or text-change marks). rebuild then clears the plot and
 * groups the traces into strips, by unit or one per channel, giving each its graphs, legend entry
 * and cursor tracer. relayout picks how many strips fit and how many value ticks each gets,
 * fitStrip fits value axes that no box zoom has claimed, and placeTextLabels writes the texts of
 * text channels without overlap. clearPlot must run before strips are rebuilt, because it drops
 * the graphs, extra strips and items that the traces point to.
 */
#include "TrendStrips.h"

#include <QFontMetrics>
#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <unordered_map>

#include "LocalText.h"
#include "TrendPlot.h"
#include "UtcTimeTicker.h"
#include "ValueTicker.h"
#include "series/SeriesChannels.h"
#include "series/SeriesStore.h"
#include "store/Catalogue.h"

namespace corvane::ui {

namespace {

// A NaN point makes QCustomPlot break the line there; it stands for gaps and for non-finite
// values.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// QCustomPlot refuses ranges wider than 1e250; values beyond are drawn but not fitted.
constexpr double kLargestFitted = 1e249;
// A text strip writes at most this many texts, whatever the zoom: more could not be read.
constexpr std::size_t kMostLabels = 60;
// Where a text strip puts its marks (on values 0 to 1) and its texts (from the top).
constexpr double kMarkValue = 0.8;
// Value 0.8 on a 0-to-1 axis sits 0.2 of the height from the top, so texts at 0.55 from the top
// fall below the marks.
constexpr double kLabelRatio = 0.55;

// Twenty colours that stay apart on white: the "tab10" set, then ten darker or stronger ones
// that differ from those in hue or lightness.
constexpr std::array<QRgb, 20> kColours = {
    0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd, 0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf,
    0x000075, 0x808000, 0x800000, 0x469990, 0xf032e6, 0x222222, 0xc49a00, 0x4363d8, 0x3cb44b, 0x9a6324,
};

// Dash patterns for the second, third... round of colours, in pen widths: long dashes, so
// that a line still reads as a line at a glance.
const std::array<QVector<qreal>, 7> kDashes = {
    QVector<qreal>{},     QVector<qreal>{8, 2},        QVector<qreal>{8, 2, 2, 2},       QVector<qreal>{14, 3},
    QVector<qreal>{4, 2}, QVector<qreal>{14, 3, 2, 3}, QVector<qreal>{8, 2, 2, 2, 2, 2},
};

// A channel's place among the recorded channels: the same in every run and every window.
int channelRank(int channel)
{
    // Built once: a recorded channel's rank counts the recorded channels below it, and any other
    // channel keeps its own number as rank.
    static const std::array<int, kChannelCount> ranks = [] {
        std::array<int, kChannelCount> r{};
        int next = 0;
        for (int c = 0; c < kChannelCount; ++c) r[static_cast<std::size_t>(c)] = isRecordedChannel(c) ? next++ : c;
        return r;
    }();
    // Numbers outside the channel range take rank 0, the first colour.
    return ChannelStore::isChannel(channel) ? ranks[static_cast<std::size_t>(channel)] : 0;
}

// A range around [lo, hi] with some air, that QCustomPlot accepts.
QCPRange paddedRange(double lo, double hi, double share, double least)
{
    // Clamping keeps the padded span inside QCustomPlot's limit.
    lo = std::clamp(lo, -kLargestFitted, kLargestFitted);
    hi = std::clamp(hi, -kLargestFitted, kLargestFitted);
    // A single value or an empty span is padded by the larger of least and a tenth of its size: 50
    // to 50 with least 1 gives 45 to 55, and 0 to 0 gives -1 to 1.
    if (hi - lo <= 0) {
        const double pad = std::max(least, std::fabs(hi) * 0.1);
        return {lo - pad, hi + pad};
    }
    // With share 0.05, 10 to 20 pads by 0.5 to 9.5 to 20.5.
    const double pad = (hi - lo) * share;
    return {lo - pad, hi + pad};
}

// Entries fill a row up to four columns before wrapping to the next; the half-clear white lets
// graphs show through the legend.
void styleLegend(QCPLegend* legend)
{
    legend->setVisible(true);
    legend->setBorderPen(Qt::NoPen);
    legend->setBrush(QColor(255, 255, 255, 200));
    legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    legend->setWrap(4);
    legend->setIconSize(18, 8);
    legend->setMargins(QMargins(4, 1, 4, 1));
    legend->setRowSpacing(0);
}

}  // namespace

// The first legend in the strip's inset layout: the plot's own legend for the first strip, the one
// rebuild adds for the others; nullptr for a null strip.
QCPLegend* legendOf(const QCPAxisRect* strip)
{
    QCPLayoutInset* inset = strip ? strip->insetLayout() : nullptr;
    for (int i = 0; inset && i < inset->elementCount(); ++i)
        if (auto* legend = qobject_cast<QCPLegend*>(inset->elementAt(i))) return legend;
    return nullptr;
}

QPen channelPen(int channel)
{
    // Colour from rank modulo 20, dash pattern from rank divided by 20, modulo 7: rank 25 gives
    // colour 5 dashed 8-2, and rank 145 gives colour 5 solid again.
    const int rank = channelRank(channel);
    const QColor colour(kColours[static_cast<std::size_t>(rank) % kColours.size()]);
    QPen pen(colour, 1.5);
    const auto& dashes = kDashes[static_cast<std::size_t>(rank) / kColours.size() % kDashes.size()];
    if (!dashes.isEmpty()) pen.setDashPattern(dashes);
    return pen;
}

bool isTextChannel(int channel)
{
    // Channels whose format class is one of the uptime texts are drawn as marks with texts, not as
    // a line.
    const FormatClass c = ChannelCatalogue::formatClass(channel);
    return c == FormatClass::RxUptimeText || c == FormatClass::TxUptimeText;
}

// Both tickers are shared by every strip; rebuild hands them to each axis.
TrendStrips::TrendStrips(TrendPlot* plot)
    : QObject(plot), plot_(plot), timeTicker_(new UtcTimeTicker), valueTicker_(new ValueTicker)
{
    styleLegend(plot_->legend);
    // The first strip's legend goes top-left, where rebuild puts every other strip's legend.
    plot_->axisRect()->insetLayout()->setInsetAlignment(0, Qt::AlignTop | Qt::AlignLeft);
    connect(plot_, &QCustomPlot::legendClick, this,
            [this](QCPLegend*, QCPAbstractLegendItem* item, QMouseEvent*) { legendClicked(item); });
    // A strip zoomed by a box is remembered so that fitStrip leaves its values alone until
    // clearValueZoom or clearPlot.
    connect(plot_, &TrendPlot::valuesZoomed, this, [this](QCPAxisRect* strip) {
        if (std::find(zoomed_.begin(), zoomed_.end(), strip) == zoomed_.end()) zoomed_.push_back(strip);
    });
    // The time labels need room: the ticker is told the axis's length before each replot.
    connect(plot_, &QCustomPlot::beforeReplot, this, [this] {
        // The room is the plot's width less the first strip's side margins (at least 40 pixels),
        // and a label is as wide as a date plus two letters.
        const QCPAxisRect* r = plot_->axisRect();
        const int margins = r->outerRect().width() - r->width();
        const QFontMetrics fm(plot_->xAxis->tickLabelFont());
        timeTicker_->setLabelRoom(
            plot_->width() - std::max(margins, 40),
            fm.horizontalAdvance(QStringLiteral("0000-00-00")) + fm.horizontalAdvance(QLatin1Char('M')) * 2);
    });
    // Runs with no traces too, so that the first strip is styled from the start.
    rebuild();
}

// The pointer holds only until traces_ changes.
const TrendStrips::Trace* TrendStrips::traceOf(int channel) const
{
    for (const Trace& t : traces_)
        if (t.channel == channel) return &t;
    return nullptr;
}

void TrendStrips::setLocale(const QLocale& locale)
{
    // A queued replot folds with any others asked for before the event loop runs.
    plot_->setLocale(locale);
    plot_->replot(QCustomPlot::rpQueuedReplot);
}

void TrendStrips::setChannels(const std::vector<int>& channels, const SeriesStore& store)
{
    // The new list follows the order of channels; a channel already shown keeps its loaded data,
    // pen and hidden state, and only new channels are read from the store.
    std::vector<Trace> next;
    next.reserve(channels.size());
    std::vector<std::size_t> fresh;
    for (const int channel : channels) {
        // A channel listed twice counts once, at its first place.
        if (std::any_of(next.begin(), next.end(), [&](const Trace& t) { return t.channel == channel; })) continue;
        auto old = std::find_if(traces_.begin(), traces_.end(), [&](const Trace& t) { return t.channel == channel; });
        if (old != traces_.end()) {
            next.push_back(std::move(*old));
            traces_.erase(old);
            continue;
        }
        Trace t;
        t.channel = channel;
        t.isText = isTextChannel(channel);
        // The name reads number, caption and unit in brackets when there is one, as "962 Power Bus
        // Volt [V]".
        t.unit = latin1(seriesUnit(channel));
        t.name = QString::number(channel) + QLatin1Char(' ') + latin1(seriesCaption(channel)) +
                 (t.unit.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(t.unit));
        t.pen = channelPen(channel);
        // Indices, not pointers: they still point at the right traces once next has been moved
        // into traces_.
        fresh.push_back(next.size());
        next.push_back(std::move(t));
    }
    clearPlot();
    traces_ = std::move(next);
    std::vector<Trace*> toLoad;
    for (const std::size_t i : fresh) toLoad.push_back(&traces_[i]);
    load(toLoad, store);
    rebuild();
}

void TrendStrips::reload(const SeriesStore& store)
{
    // Every trace is read again; channels, order and hidden states stay.
    clearPlot();
    std::vector<Trace*> all;
    for (Trace& t : traces_) all.push_back(&t);
    load(all, store);
    rebuild();
}

void TrendStrips::load(const std::vector<Trace*>& traces, const SeriesStore& store)
{
    // One store call for all channels; series[i] must answer traces[i], so the store has to return
    // them in the order asked.
    if (traces.empty()) return;
    std::vector<int> channels;
    channels.reserve(traces.size());
    for (const Trace* t : traces) channels.push_back(t->channel);
    std::vector<ChannelSeries> series = store.channelSeries(channels);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        Trace& t = *traces[i];
        t.data = SeriesTrace(std::move(series[i]));
        const std::vector<double>& times = t.data.times();
        const std::vector<double>& values = t.data.values();
        // The store's texts live only until it changes; the readout keeps its own.
        t.texts.clear();
        t.changes.clear();
        if (!t.data.texts().empty()) {
            // Each distinct text is converted once; later samples with the same text copy that
            // QString, which shares its data.
            std::unordered_map<std::string_view, QString> made;
            t.texts.reserve(t.data.size());
            for (const std::string_view text : t.data.texts()) {
                auto [it, isNew] = made.try_emplace(text);
                if (isNew) it->second = latin1(text);
                t.texts.push_back(it->second);
            }
        }
        QVector<QCPGraphData> line, dots;
        // A mark at the first sample and at each change of text; changes keeps the sample index,
        // so texts A, A, B, B, A give marks at 0, 2 and 4.
        if (t.isText) {
            for (std::size_t k = 0; k < t.texts.size(); ++k)
                if (k == 0 || t.texts[k] != t.texts[k - 1]) {
                    t.changes.push_back(k);
                    line.append(QCPGraphData(times[k], kMarkValue));
                }
        } else {
            // Room for the samples and about one gap point in 64.
            line.reserve(static_cast<qsizetype>(times.size() + times.size() / 64 + 1));
            for (std::size_t k = 0; k < times.size(); ++k) {
                // A NaN halfway across a gap breaks the line there: samples at 10 and 20 put it at
                // 15.
                if (t.data.gapBefore(k)) line.append(QCPGraphData(times[k - 1] + (times[k] - times[k - 1]) / 2, kNaN));
                line.append(QCPGraphData(times[k], std::isfinite(values[k]) ? values[k] : kNaN));
            }
            // A finite point with NaN or the end on both sides has no segment to draw, so it goes
            // to the dots graph as a disc: in NaN, 5, NaN the 5 becomes a dot.
            const qsizetype n = line.size();
            for (qsizetype k = 0; k < n; ++k) {
                if (std::isnan(line[k].value)) continue;
                const bool before = k > 0 && !std::isnan(line[k - 1].value);
                const bool after = k + 1 < n && !std::isnan(line[k + 1].value);
                if (!before && !after) dots.append(line[k]);
            }
        }
        // Fresh containers, marked as sorted; rebuild hands these shared containers to the graphs,
        // so a rebuild reads nothing again.
        t.linePoints.reset(new QCPGraphDataContainer);
        t.linePoints->set(line, true);
        t.dotPoints.reset(new QCPGraphDataContainer);
        t.dotPoints->set(dots, true);
    }
}

// Resets every pointer into the plot so that no trace refers to a removed graph, item or strip;
// box zooms are forgotten with the strips.
void TrendStrips::clearPlot()
{
    for (Trace& t : traces_) {
        if (t.tracer) plot_->removeItem(t.tracer);
        for (QCPItemText* label : t.labels) plot_->removeItem(label);
        t.tracer = nullptr;
        t.labels.clear();
        t.line = t.dots = nullptr;
        t.strip = nullptr;
    }
    plot_->clearGraphs();
    plot_->removeExtraStrips();
    plot_->legend->clearItems();
    zoomed_.clear();
}

// A text channel, a channel without unit, or any channel with grouping off gets a strip of its
// own; otherwise channels share a strip per unit. Strips follow the order of their first members:
// channels in V, A, V give a V strip with two traces, then an A strip.
void TrendStrips::rebuild()
{
    clearPlot();
    struct Group {
        QString key;
        std::vector<Trace*> members;
    };
    std::vector<Group> groups;
    for (Trace& t : traces_) {
        const QString key = t.isText || !groupByUnit_ || t.unit.isEmpty() ? QStringLiteral("#%1").arg(t.channel)
                                                                          : QStringLiteral("unit:") + t.unit;
        auto g = std::find_if(groups.begin(), groups.end(), [&](const Group& x) { return x.key == key; });
        if (g == groups.end()) {
            groups.push_back({key, {}});
            g = groups.end() - 1;
        }
        g->members.push_back(&t);
    }
    // With no traces one empty group keeps the first strip styled.
    if (groups.empty()) groups.push_back({});

    const QPen grid(QColor(0xdd, 0xdd, 0xdd), 0, Qt::DotLine);
    for (std::size_t i = 0; i < groups.size(); ++i) {
        // The first group uses the plot's own rect and legend; each further group gets a new strip
        // and a legend on the legend layer.
        QCPAxisRect* rect = i == 0 ? plot_->axisRect() : plot_->addStrip();
        QCPLegend* legend = plot_->legend;
        if (i > 0) {
            legend = new QCPLegend;
            rect->insetLayout()->addElement(legend, Qt::AlignTop | Qt::AlignLeft);
            legend->setLayer(QStringLiteral("legend"));
            styleLegend(legend);
        }
        QCPAxis* keys = rect->axis(QCPAxis::atBottom);
        QCPAxis* values = rect->axis(QCPAxis::atLeft);
        keys->setTicker(timeTicker_);
        keys->grid()->setPen(grid);
        values->setTicker(valueTicker_);
        values->grid()->setPen(grid);
        const Group& g = groups[i];
        // Text traces are always alone in their group, so the first member decides for the strip.
        const bool text = !g.members.empty() && g.members.front()->isText;
        values->setTicks(!text);
        values->setTickLabels(!text);
        values->setLabel(g.members.empty() || text ? QString() : g.members.front()->unit);
        if (text) values->setRange(0, 1);
        for (Trace* t : g.members) {
            t->strip = rect;
            t->line = plot_->addGraph(keys, values);
            t->line->setName(t->name);
            t->line->setData(t->linePoints);
            t->line->addToLegend(legend);
            // A text trace draws diamonds at its marks and no line.
            if (t->isText) {
                t->line->setLineStyle(QCPGraph::lsNone);
                t->line->setScatterStyle(
                    QCPScatterStyle(QCPScatterStyle::ssDiamond, t->pen.color(), t->pen.color(), 6));
                t->line->setPen(QPen(t->pen.color(), 1.5));
            } else {
                t->line->setPen(t->pen);
                t->dots = plot_->addGraph(keys, values);
                t->dots->setName(t->name);
                t->dots->setData(t->dotPoints);
                t->dots->setLineStyle(QCPGraph::lsNone);
                t->dots->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, t->pen.color(), 5));
                // The tracer sits on the cursor layer with this strip's axes and stays hidden
                // until the cursor places it.
                t->tracer = new QCPItemTracer(plot_);
                t->tracer->setLayer(plot_->cursorLayer());
                t->tracer->setStyle(QCPItemTracer::tsCircle);
                t->tracer->setSize(7);
                t->tracer->setPen(QPen(t->pen.color(), 1.5));
                t->tracer->setBrush(Qt::white);
                t->tracer->position->setAxes(keys, values);
                t->tracer->setClipAxisRect(rect);
                t->tracer->setVisible(false);
            }
            // The hidden state outlives a rebuild: graphs hidden and legend text grey.
            if (t->hidden) {
                t->line->setVisible(false);
                if (t->dots) t->dots->setVisible(false);
                if (auto* item = legend->itemWithPlottable(t->line)) item->setTextColor(Qt::gray);
            }
        }
    }
    relayout();
    fitValues();
}

void TrendStrips::legendClicked(QCPAbstractLegendItem* item)
{
    auto* entry = qobject_cast<QCPPlottableLegendItem*>(item);
    // Only plottable entries toggle; a click elsewhere in a legend does nothing.
    if (!entry) return;
    for (const Trace& t : traces_)
        if (t.line == entry->plottable()) {
            setHidden(t.channel, !t.hidden);
            return;
        }
}

void TrendStrips::setHidden(int channel, bool hidden)
{
    for (Trace& t : traces_) {
        // Only the first trace of that channel counts, and only when its state changes.
        if (t.channel != channel || t.hidden == hidden) continue;
        t.hidden = hidden;
        // Not yet on the plot: the flag alone is kept, and rebuild applies it.
        if (!t.line) return;
        t.line->setVisible(!hidden);
        if (t.dots) t.dots->setVisible(!hidden);
        if (t.tracer && hidden) t.tracer->setVisible(false);
        // All its labels go; placeTextLabels shows them again if the trace is now visible.
        for (QCPItemText* label : t.labels) label->setVisible(false);
        if (QCPLegend* legend = legendOf(t.strip))
            if (auto* item = legend->itemWithPlottable(t.line)) item->setTextColor(hidden ? Qt::gray : Qt::black);
        // Refitting means a hidden channel no longer widens its strip's values.
        fitStrip(t.strip);
        placeTextLabels();
        plot_->replot();
        return;
    }
}

void TrendStrips::setGroupByUnit(bool on)
{
    if (on == groupByUnit_) return;
    groupByUnit_ = on;
    rebuild();
    plot_->replot();
}

void TrendStrips::setStripHeight(int pixels)
{
    // Heights below kSmallestStripHeight are raised to it.
    pixels = std::max(pixels, kSmallestStripHeight);
    if (pixels == stripHeight_) return;
    stripHeight_ = pixels;
    relayout();
    plot_->replot();
}

void TrendStrips::setFirstStrip(int first)
{
    if (first == first_) return;
    first_ = first;
    relayout();
    plot_->replot();
}

// The plot's values, after relayout clamped the first strip asked for.
int TrendStrips::firstStrip() const { return plot_->firstShown(); }
int TrendStrips::stripsShown() const { return plot_->shownCount(); }
int TrendStrips::stripCount() const { return plot_->stripCount(); }

void TrendStrips::relayout()
{
    const QFontMetrics fm(plot_->xAxis->tickLabelFont());
    // Below the lowest strip: two lines of time labels, the ticks and the axis's name.
    const int timeRoom = 3 * fm.height() + 16;
    const int n = plot_->stripCount();
    // With height 600, font height 14 and strips of 120: room 58, so 542/120 gives 4 strips; with
    // 6 strips the first is kept within 0 to 2. A plot too low for one strip still shows one.
    const int fit = std::max(1, (plot_->height() - timeRoom) / stripHeight_);
    const int shown = std::min(n, fit);
    first_ = std::clamp(first_, 0, n - shown);
    plot_->showStrips(first_, shown);
    // As many value ticks as a strip has room for, a label and a half apart.
    const int stripPixels = (plot_->height() - timeRoom) / shown;
    // In that case 542/4 = 135 pixels a strip and 135*2/42 gives 6 ticks; the count stays within 2
    // to 6.
    valueTicker_->setTickCount(std::clamp(stripPixels * 2 / (3 * fm.height()), 2, 6));
    for (int i = 0; i < n; ++i)
        plot_->strip(i)->axis(QCPAxis::atBottom)->setLabel(i == first_ + shown - 1 ? QStringLiteral("UTC") : QString());
    placeTextLabels();
    emit stripsChanged();
}

void TrendStrips::fitStrip(QCPAxisRect* strip)
{
    // A strip zoomed by a box keeps its values.
    if (!strip || std::find(zoomed_.begin(), zoomed_.end(), strip) != zoomed_.end()) return;
    // The first strip's time range, which every strip shares.
    const QCPRange view = plot_->xAxis->range();
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    bool text = false;
    for (const Trace& t : traces_) {
        // Hidden channels do not count; a strip with a text channel takes the fixed 0-to-1 range.
        if (t.strip != strip || t.hidden) continue;
        if (t.isText) {
            text = true;
            continue;
        }
        SeriesTrace::Span s = t.data.span(view.lower, view.upper);
        // Nothing in view: the channel's whole range, so that its axis still reads.
        if (s.finite == 0)
            s = t.data.span(-std::numeric_limits<double>::infinity(), std::numeric_limits<double>::infinity());
        if (s.finite == 0) continue;
        lo = std::min(lo, s.min);
        hi = std::max(hi, s.max);
    }
    QCPAxis* values = strip->axis(QCPAxis::atLeft);
    if (text)
        values->setRange(0, 1);
    else
        values->setRange(lo <= hi ? paddedRange(lo, hi, 0.05, 1) : QCPRange(0, 1));
}

void TrendStrips::fitValues()
{
    for (int i = 0; i < plot_->stripCount(); ++i) fitStrip(plot_->strip(i));
    placeTextLabels();
}

void TrendStrips::clearValueZoom()
{
    zoomed_.clear();
    fitValues();
}

std::optional<std::pair<double, double>> TrendStrips::timeSpan() const
{
    // The union of every trace's span; a text trace counts from its first to its last sample.
    // Empty when no trace has any.
    std::optional<std::pair<double, double>> out;
    for (const Trace& t : traces_) {
        std::optional<std::pair<double, double>> span = t.data.finiteTimes();
        if (t.isText && !t.data.empty()) span.emplace(t.data.times().front(), t.data.times().back());
        if (!span) continue;
        if (!out) out = span;
        out->first = std::min(out->first, span->first);
        out->second = std::max(out->second, span->second);
    }
    return out;
}

void TrendStrips::placeTextLabels()
{
    const QFontMetrics fm(plot_->font());
    for (Trace& t : traces_) {
        if (!t.isText) continue;
        std::size_t used = 0;
        // A trace on no strip, on a hidden strip, hidden itself, or on a strip with no width keeps
        // no label shown.
        if (t.strip && t.strip->visible() && !t.hidden && t.strip->width() > 0) {
            const QCPRange view = t.strip->axis(QCPAxis::atBottom)->range();
            // With a view of 3600 s over 720 pixels, a pixel is 5 s.
            const double keysPerPixel = view.size() / t.strip->width();
            const std::vector<double>& times = t.data.times();
            auto timeOf = [&](std::size_t change) { return times[t.changes[change]]; };
            // The first change in view, then the next one that leaves room for the text before it.
            auto firstFrom = [&](std::size_t from, double key) {
                // Binary search over the changes by their sample times, so times must rise.
                const auto it = std::lower_bound(t.changes.begin() + static_cast<std::ptrdiff_t>(from), t.changes.end(),
                                                 key, [&](std::size_t k, double at) { return times[k] < at; });
                return static_cast<std::size_t>(it - t.changes.begin());
            };
            // Labels are written from the first change in view, at most kMostLabels of them.
            for (std::size_t c = firstFrom(0, view.lower);
                 c < t.changes.size() && timeOf(c) <= view.upper && used < kMostLabels;) {
                const QString& text = t.texts[t.changes[c]];
                // Labels are kept and reused; a new one is made only when all the existing ones
                // are in use.
                if (used == t.labels.size()) {
                    auto* label = new QCPItemText(plot_);
                    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignVCenter);
                    label->setPadding(QMargins(3, 0, 0, 0));
                    label->setSelectable(false);
                    t.labels.push_back(label);
                }
                QCPItemText* label = t.labels[used++];
                label->setClipAxisRect(t.strip);
                label->position->setAxes(t.strip->axis(QCPAxis::atBottom), t.strip->axis(QCPAxis::atLeft));
                label->position->setAxisRect(t.strip);
                label->position->setTypeX(QCPItemPosition::ptPlotCoords);
                label->position->setTypeY(QCPItemPosition::ptAxisRectRatio);
                label->position->setCoords(timeOf(c), kLabelRatio);
                label->setColor(t.pen.color().darker(130));
                label->setText(text);
                label->setVisible(true);
                // The text's width and 12 pixels in time: a 60 pixel text at 5 s a pixel needs 360
                // s, so the next label goes to the first change at least 360 s later.
                const double room = (fm.horizontalAdvance(text) + 12) * keysPerPixel;
                c = firstFrom(c + 1, timeOf(c) + room);
            }
        }
        // Labels left over from a wider view or an earlier run are hidden, not removed.
        for (std::size_t i = used; i < t.labels.size(); ++i) t.labels[i]->setVisible(false);
    }
}

}  // namespace corvane::ui
