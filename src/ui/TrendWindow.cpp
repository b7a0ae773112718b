#include "TrendWindow.h"

#include <QAction>
#include <QBuffer>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPdfWriter>
#include <QScrollArea>
#include <QSplitter>
#include <QStatusBar>
#include <QSvgGenerator>
#include <QTimer>
#include <QToolBar>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>
#include <unordered_map>

#include "LocalText.h"
#include "TrendPlot.h"
#include "UtcTimeTicker.h"
#include "format/ValueFormat.h"
#include "series/ChannelFilter.h"
#include "series/SeriesChannels.h"
#include "series/SeriesExport.h"
#include "series/SeriesStore.h"
#include "store/Catalogue.h"

namespace corvane::ui {

namespace {

const QString kTitle = QStringLiteral("Trends - Corvane Telemetry Decoder");
const QString kHiddenGroup = QStringLiteral("Recorded, not shown in the main window");
constexpr int kChannelRole = Qt::UserRole;
constexpr int kCountColumn = 2;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// QCustomPlot refuses ranges wider than 1e250; values beyond are drawn but not fitted.
constexpr double kLargestFitted = 1e249;

const QStringList kPlotFilters = {QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG drawing (*.svg)"),
                                  QStringLiteral("PDF document (*.pdf)")};

// Ten colours that stay apart on white and from each other (the "tab10" set).
constexpr std::array<QRgb, 10> kColours = {0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                           0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};

bool isTextChannel(int channel)
{
    const FormatClass c = ChannelCatalogue::formatClass(channel);
    return c == FormatClass::RxUptimeText || c == FormatClass::TxUptimeText;
}

QString channelName(int channel)
{
    return QString::number(channel) + QLatin1Char(' ') + latin1(seriesCaption(channel));
}

// The value as the readout shows it: up to ten digits, "." as decimal point in any locale
// (QString::number does not use the locale), nan and inf spelled as the CSV spells them.
QString numberText(double v)
{
    if (std::isnan(v)) return QStringLiteral("nan");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    return QString::number(v, 'g', 10);
}

// "2017-06-26 16:00:09"; empty outside the four-digit years.
QString utcText(double key)
{
    if (!std::isfinite(key) || std::fabs(key) > 1e15) return {};
    std::string iso = isoUtc(static_cast<UtcSeconds>(std::floor(key)));
    if (iso.empty()) return {};
    iso[10] = ' ';
    iso.pop_back();
    return QString::fromLatin1(iso.data(), static_cast<qsizetype>(iso.size()));
}

// The longest pause that still belongs to one stretch of a channel's samples.
double gapThreshold(const std::vector<double>& times)
{
    std::vector<double> spacing;
    spacing.reserve(times.size());
    for (std::size_t i = 1; i < times.size(); ++i)
        if (times[i] > times[i - 1]) spacing.push_back(times[i] - times[i - 1]);
    if (spacing.empty()) return TrendWindow::kShortestGap;
    auto middle = spacing.begin() + static_cast<std::ptrdiff_t>(spacing.size() / 2);
    std::nth_element(spacing.begin(), middle, spacing.end());
    return std::max(TrendWindow::kShortestGap, TrendWindow::kGapFactor * *middle);
}

struct PlotPoints {
    QVector<QCPGraphData> line;  // with a NaN point in every gap and for every value that is not finite
    QVector<QCPGraphData> dots;  // finite samples with no neighbour to draw a line to
};

PlotPoints plotPoints(const std::vector<double>& times, const std::vector<double>& values)
{
    PlotPoints out;
    const double gap = gapThreshold(times);
    out.line.reserve(static_cast<qsizetype>(times.size() + times.size() / 64 + 1));
    for (std::size_t i = 0; i < times.size(); ++i) {
        if (i > 0 && times[i] - times[i - 1] > gap)
            out.line.append(QCPGraphData(times[i - 1] + (times[i] - times[i - 1]) / 2, kNaN));
        out.line.append(QCPGraphData(times[i], std::isfinite(values[i]) ? values[i] : kNaN));
    }
    const qsizetype n = out.line.size();
    for (qsizetype i = 0; i < n; ++i) {
        const double v = out.line[i].value;
        if (std::isnan(v)) continue;
        const bool before = i > 0 && !std::isnan(out.line[i - 1].value);
        const bool after = i + 1 < n && !std::isnan(out.line[i + 1].value);
        if (!before && !after) out.dots.append(out.line[i]);
    }
    return out;
}

// A range around [lo, hi] with some air, that QCustomPlot accepts.
QCPRange paddedRange(double lo, double hi, double share, double least)
{
    lo = std::clamp(lo, -kLargestFitted, kLargestFitted);
    hi = std::clamp(hi, -kLargestFitted, kLargestFitted);
    if (hi - lo <= 0) {
        const double pad = std::max(least, std::fabs(hi) * 0.1);
        return {lo - pad, hi + pad};
    }
    const double pad = (hi - lo) * share;
    return {lo - pad, hi + pad};
}

// The ending of the name a filter such as "PNG image (*.png)" writes: ".png".
QString filterEnding(const QString& filter)
{
    const qsizetype star = filter.lastIndexOf(QLatin1String("*."));
    return star < 0 ? QString() : filter.mid(star + 1).chopped(1);
}

// The format a name ending such as ".svg" stands for.
std::optional<PlotFormat> plotFormatOf(const QString& ending)
{
    if (ending == QLatin1String(".png")) return PlotFormat::Png;
    if (ending == QLatin1String(".svg")) return PlotFormat::Svg;
    if (ending == QLatin1String(".pdf")) return PlotFormat::Pdf;
    return std::nullopt;
}

}  // namespace

TrendWindow::TrendWindow(const SeriesStore& store, QWidget* parent) : TrendWindow(store, Options{}, parent) {}

TrendWindow::TrendWindow(const SeriesStore& store, Options options, QWidget* parent)
    : QMainWindow(parent), store_(store), options_(std::move(options))
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowFlag(Qt::Window);
    setWindowTitle(kTitle);
    resize(1200, 720);

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(4, 4, 0, 4);
    filter_ = new QLineEdit;
    filter_->setObjectName(QStringLiteral("ChannelFilter"));
    filter_->setPlaceholderText(QStringLiteral("Find a channel (number or caption)"));
    filter_->setClearButtonEnabled(true);
    tree_ = new QTreeWidget;
    tree_->setObjectName(QStringLiteral("ChannelList"));
    tree_->setColumnCount(3);
    tree_->setHeaderLabels({QStringLiteral("Channel"), QStringLiteral("Unit"), QStringLiteral("Samples")});
    tree_->setUniformRowHeights(true);
    tree_->header()->setStretchLastSection(false);
    tree_->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    tree_->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    tree_->header()->setSectionResizeMode(2, QHeaderView::ResizeToContents);
    readout_ = new QLabel;
    readout_->setObjectName(QStringLiteral("Readout"));
    readout_->setTextFormat(Qt::RichText);
    readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_->setWordWrap(true);
    readout_->setMargin(4);
    // Many ticked channels make a long readout: it scrolls rather than squeezing the list.
    auto* readoutArea = new QScrollArea;
    readoutArea->setWidget(readout_);
    readoutArea->setWidgetResizable(true);
    readoutArea->setMinimumHeight(120);
    sideLayout->addWidget(filter_);
    sideLayout->addWidget(tree_, 3);
    sideLayout->addWidget(readoutArea, 1);

    plot_ = new TrendPlot;
    plot_->setObjectName(QStringLiteral("TrendPlot"));
    // The plot's own numbers (value axes) with "." whatever the user's locale.
    plot_->setLocale(QLocale::c());
    plot_->setBackground(Qt::white);
    plot_->setAutoAddPlottableToLegend(false);
    plot_->xAxis->setTicker(QSharedPointer<QCPAxisTicker>(new UtcTimeTicker));
    plot_->xAxis->setLabel(QStringLiteral("UTC"));
    plot_->yAxis->setNumberFormat(QStringLiteral("gb"));
    plot_->yAxis2->setNumberFormat(QStringLiteral("gb"));
    for (QCPAxis* axis : {plot_->xAxis, plot_->yAxis, plot_->yAxis2})
        axis->grid()->setPen(QPen(QColor(0xdd, 0xdd, 0xdd), 0, Qt::DotLine));
    plot_->yAxis2->grid()->setVisible(false);
    // The legend in a row of its own under the axes, so that it never hides a line.
    plot_->legend->setVisible(true);
    plot_->legend->setBorderPen(Qt::NoPen);
    plot_->legend->setFillOrder(QCPLayoutGrid::foColumnsFirst);
    plot_->legend->setWrap(4);
    plot_->axisRect()->insetLayout()->take(plot_->legend);
    // An empty legend is at most its margins wide, and a grid column no wider than its
    // narrowest element: beside it, an empty element takes the width the legend leaves.
    auto* legendRow = new QCPLayoutGrid;
    plot_->plotLayout()->addElement(1, 0, legendRow);
    legendRow->addElement(0, 0, plot_->legend);
    legendRow->addElement(0, 1, new QCPLayoutElement(plot_));
    legendRow->setColumnStretchFactors({1, 0.001});
    plot_->plotLayout()->setRowStretchFactor(1, 0.001);
    plot_->legend->setMargins(QMargins(8, 0, 8, 4));
    // Before anything is ticked: the last 24 hours, rather than 1970.
    const double now = std::ceil(static_cast<double>(QDateTime::currentSecsSinceEpoch()) / 3600) * 3600;
    setKeyRange(now - 86400, now);
    plot_->yAxis->setRange(0, 1);

    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (settingView_ == 0) followsRun_ = false;
    });
    connect(plot_, &TrendPlot::cursorMoved, this, &TrendWindow::moveCursorTo);
    connect(plot_, &TrendPlot::fitRequested, this, &TrendWindow::fitAll);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(side);
    splitter->addWidget(plot_);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({330, 870});
    setCentralWidget(splitter);

    buildChannelList();
    buildActions();
    connect(filter_, &QLineEdit::textChanged, this, &TrendWindow::applyFilter);
    connect(tree_, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem*, int column) {
        // A click on a panel ticks all its channels one signal at a time: applied once.
        if (syncingList_ || column != 0 || listApplyQueued_) return;
        listApplyQueued_ = true;
        QTimer::singleShot(0, this, &TrendWindow::applyListTicks);
    });
    statusBar()->showMessage(
        QStringLiteral("Wheel: zoom time   Drag: pan   Ctrl+drag: zoom to a box   "
                       "Double click: fit all"));
    seen_ = runMark();
    updateCounts();
    updateReadout();
    updateActions();
}

TrendWindow::~TrendWindow() = default;

// ---------------------------------------------------------------- building

void TrendWindow::buildChannelList()
{
    syncingList_ = true;
    const auto panels = ChannelCatalogue::panels();
    std::vector<QTreeWidgetItem*> groups;
    auto addGroup = [this, &groups](const QString& caption) {
        auto* group = new QTreeWidgetItem(tree_, {caption});
        group->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        group->setCheckState(0, Qt::Unchecked);
        QFont bold = group->font(0);
        bold.setBold(true);
        group->setFont(0, bold);
        groups.push_back(group);
        return group;
    };
    auto addChannel = [this](QTreeWidgetItem* group, int channel) {
        const bool text = isTextChannel(channel);
        auto* item = new QTreeWidgetItem(
            group, {channelName(channel), text ? QStringLiteral("text") : latin1(seriesUnit(channel))});
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
        item->setCheckState(0, Qt::Unchecked);
        item->setData(0, kChannelRole, channel);
        item->setTextAlignment(kCountColumn, Qt::AlignRight | Qt::AlignVCenter);
        if (text) item->setToolTip(0, QStringLiteral("Text: shown in the readout and exported, not plotted"));
        items_[static_cast<std::size_t>(channel)] = item;
    };
    for (const PanelInfo& panel : panels) addGroup(latin1(panel.caption));
    for (const ChannelInfo& c : ChannelCatalogue::displaySlots())
        addChannel(groups[static_cast<std::size_t>(c.panel)], c.channel);
    QTreeWidgetItem* hidden = addGroup(kHiddenGroup);
    for (int channel = 0; channel < kChannelCount; ++channel)
        if (isRecordedChannel(channel) && !ChannelCatalogue::hasDisplaySlot(channel)) addChannel(hidden, channel);
    tree_->expandAll();
    syncingList_ = false;
}

void TrendWindow::buildActions()
{
    QToolBar* bar = addToolBar(QStringLiteral("Plot"));
    bar->setObjectName(QStringLiteral("PlotBar"));
    bar->setMovable(false);
    bar->setToolButtonStyle(Qt::ToolButtonTextOnly);
    fitAll_ = bar->addAction(QStringLiteral("Fit all"), this, &TrendWindow::fitAll);
    fitAll_->setShortcut(QKeySequence(Qt::Key_Home));
    fitAll_->setToolTip(QStringLiteral("Show every sample of the ticked channels (Home, or a double click)"));
    boxZoom_ = bar->addAction(QStringLiteral("Box zoom"));
    boxZoom_->setCheckable(true);
    boxZoom_->setToolTip(QStringLiteral("Drag a box to zoom to it (or hold Ctrl while dragging)"));
    connect(boxZoom_, &QAction::toggled, this, &TrendWindow::setBoxZoom);
    bar->addSeparator();
    exportPlot_ = bar->addAction(QStringLiteral("Export plot..."), this, &TrendWindow::exportPlotAs);
    exportPlot_->setToolTip(QStringLiteral("Save the plot as PNG, SVG or PDF"));
    exportSeries_ = bar->addAction(QStringLiteral("Export CSV..."), this, &TrendWindow::exportSeriesAs);
    exportSeries_->setToolTip(QStringLiteral("Save every sample of the ticked channels as a time series"));
}

// ---------------------------------------------------------------- ticking

std::vector<int> TrendWindow::tickedChannels() const
{
    std::vector<int> out;
    out.reserve(traces_.size());
    for (const Trace& t : traces_) out.push_back(t.channel);
    return out;
}

const TrendWindow::Trace* TrendWindow::traceOf(int channel) const
{
    for (const Trace& t : traces_)
        if (t.channel == channel) return &t;
    return nullptr;
}

QCPGraph* TrendWindow::graphOf(int channel) const
{
    const Trace* t = traceOf(channel);
    return t ? t->line : nullptr;
}

QCPGraph* TrendWindow::dotsOf(int channel) const
{
    const Trace* t = traceOf(channel);
    return t ? t->dots : nullptr;
}

QCPAxis* TrendWindow::valueAxisOf(int channel) const
{
    const QCPGraph* g = graphOf(channel);
    return g ? g->valueAxis() : nullptr;
}

QTreeWidgetItem* TrendWindow::itemOf(int channel) const
{
    return ChannelStore::isChannel(channel) ? items_[static_cast<std::size_t>(channel)] : nullptr;
}

QColor TrendWindow::freeColour() const
{
    // The first colour no ticked channel has, so that a channel keeps its colour while
    // others come and go.
    for (const QRgb rgb : kColours) {
        const QColor c(rgb);
        if (std::none_of(traces_.begin(), traces_.end(), [&](const Trace& t) { return t.colour == c; })) return c;
    }
    return QColor(kColours[traces_.size() % kColours.size()]);
}

void TrendWindow::setTicked(const std::vector<int>& channels, bool ticked)
{
    if (!ticked) {
        bool changed = false;
        for (const int channel : channels)
            if (traceOf(channel)) {
                dropTrace(channel);
                changed = true;
            }
        if (!changed) return;
        releaseUnusedAxes();
        if (followsRun_) fitAll();
        syncTicks();
        updateReadout();
        updateActions();
        plot_->replot();
        return;
    }

    const std::size_t first = traces_.size();
    for (const int channel : channels) {
        if (!isRecordedChannel(channel) || traceOf(channel)) continue;
        Trace t;
        t.channel = channel;
        t.isText = isTextChannel(channel);
        t.unit = latin1(seriesUnit(channel));
        t.colour = freeColour();
        traces_.push_back(std::move(t));
    }
    if (traces_.size() == first) return;
    std::vector<Trace*> added;
    for (std::size_t i = first; i < traces_.size(); ++i) {
        Trace& t = traces_[i];
        added.push_back(&t);
        if (t.isText) continue;
        QCPAxis* axis = axisForUnit(t.unit);
        const QString name =
            channelName(t.channel) + (t.unit.isEmpty() ? QString() : QStringLiteral(" [%1]").arg(t.unit));
        t.line = plot_->addGraph(plot_->xAxis, axis);
        t.line->setName(name);
        t.line->setPen(QPen(t.colour, 1.5));
        t.line->addToLegend();
        t.dots = plot_->addGraph(plot_->xAxis, axis);
        t.dots->setName(name);
        t.dots->setLineStyle(QCPGraph::lsNone);
        t.dots->setScatterStyle(QCPScatterStyle(QCPScatterStyle::ssDisc, t.colour, 5));
        t.tracer = new QCPItemTracer(plot_);
        t.tracer->setLayer(plot_->cursorLayer());
        t.tracer->setStyle(QCPItemTracer::tsCircle);
        t.tracer->setSize(7);
        t.tracer->setPen(QPen(t.colour, 1.5));
        t.tracer->setBrush(Qt::white);
        t.tracer->position->setAxes(plot_->xAxis, axis);
        t.tracer->setVisible(false);
    }
    loadTraces(added);
    if (followsRun_) {
        fitAll();
    } else {
        for (const Trace* t : added)
            if (t->line) fitValueAxis(t->line->valueAxis());
    }
    syncTicks();
    updateReadout();
    updateActions();
    plot_->replot();
}

void TrendWindow::dropTrace(int channel)
{
    const auto it = std::find_if(traces_.begin(), traces_.end(), [&](const Trace& t) { return t.channel == channel; });
    if (it == traces_.end()) return;
    if (it->line) plot_->removeGraph(it->line);
    if (it->dots) plot_->removeGraph(it->dots);
    if (it->tracer) plot_->removeItem(it->tracer);
    traces_.erase(it);
}

void TrendWindow::loadTraces(const std::vector<Trace*>& traces)
{
    std::vector<int> channels;
    channels.reserve(traces.size());
    for (const Trace* t : traces) channels.push_back(t->channel);
    std::vector<ChannelSeries> series = store_.channelSeries(channels);
    for (std::size_t i = 0; i < traces.size(); ++i) {
        Trace& t = *traces[i];
        ChannelSeries& cs = series[i];
        // Times that went backwards are plotted where they belong; equal times keep the
        // order they were recorded in, so the readout gives the last of them.
        if (!cs.timeOrdered) {
            std::vector<std::size_t> order(cs.times.size());
            std::iota(order.begin(), order.end(), std::size_t{0});
            std::stable_sort(order.begin(), order.end(),
                             [&](std::size_t a, std::size_t b) { return cs.times[a] < cs.times[b]; });
            ChannelSeries sorted;
            sorted.times.reserve(order.size());
            sorted.values.reserve(order.size());
            for (const std::size_t k : order) {
                sorted.times.push_back(cs.times[k]);
                sorted.values.push_back(cs.values[k]);
                if (!cs.texts.empty()) sorted.texts.push_back(cs.texts[k]);
            }
            cs.times = std::move(sorted.times);
            cs.values = std::move(sorted.values);
            cs.texts = std::move(sorted.texts);
        }
        t.times = std::move(cs.times);
        t.values = std::move(cs.values);
        // The store's texts live only until it changes; the readout keeps its own.
        t.texts.clear();
        if (!cs.texts.empty()) {
            std::unordered_map<std::string_view, QString> made;
            t.texts.reserve(cs.texts.size());
            for (const std::string_view text : cs.texts) {
                auto [it, fresh] = made.try_emplace(text);
                if (fresh) it->second = latin1(text);
                t.texts.push_back(it->second);
            }
        }
        if (t.line) {
            PlotPoints points = plotPoints(t.times, t.values);
            t.line->data()->set(points.line, true);
            t.dots->data()->set(points.dots, true);
        }
    }
}

void TrendWindow::syncTicks()
{
    syncingList_ = true;
    for (QTreeWidgetItem* item : items_)
        if (item) {
            const bool on = traceOf(item->data(0, kChannelRole).toInt()) != nullptr;
            item->setCheckState(0, on ? Qt::Checked : Qt::Unchecked);
        }
    syncingList_ = false;
}

void TrendWindow::applyListTicks()
{
    listApplyQueued_ = false;
    // In the list's order: the order of ticking, of the legend and of the readout.
    std::vector<int> on, off;
    for (QTreeWidgetItemIterator it(tree_, QTreeWidgetItemIterator::NoChildren); *it; ++it) {
        const int channel = (*it)->data(0, kChannelRole).toInt();
        const bool checked = (*it)->checkState(0) == Qt::Checked;
        const bool ticked = traceOf(channel) != nullptr;
        if (checked && !ticked) on.push_back(channel);
        if (!checked && ticked) off.push_back(channel);
    }
    if (!off.empty()) setTicked(off, false);
    if (!on.empty()) setTicked(on, true);
}

void TrendWindow::applyFilter(const QString& text)
{
    const QString wanted = text.trimmed();
    for (int g = 0; g < tree_->topLevelItemCount(); ++g) {
        QTreeWidgetItem* group = tree_->topLevelItem(g);
        int shown = 0;
        for (int c = 0; c < group->childCount(); ++c) {
            QTreeWidgetItem* item = group->child(c);
            const bool match = wanted.isEmpty() || item->text(0).contains(wanted, Qt::CaseInsensitive) ||
                               group->text(0).contains(wanted, Qt::CaseInsensitive);
            item->setHidden(!match);
            shown += match;
        }
        group->setHidden(shown == 0);
    }
}

// ---------------------------------------------------------------- axes

QCPAxis* TrendWindow::axisForUnit(const QString& unit)
{
    for (const UnitAxis& u : unitAxes_)
        if (u.unit == unit) return u.axis;
    auto used = [this](QCPAxis* a) {
        return std::any_of(unitAxes_.begin(), unitAxes_.end(), [a](const UnitAxis& u) { return u.axis == a; });
    };
    QCPAxis* axis = nullptr;
    if (!used(plot_->yAxis)) {
        axis = plot_->yAxis;
    } else if (!used(plot_->yAxis2)) {
        axis = plot_->yAxis2;
    } else {
        QCPAxisRect* rect = plot_->axisRect();
        const auto left = rect->axisCount(QCPAxis::atLeft), right = rect->axisCount(QCPAxis::atRight);
        axis = rect->addAxis(left <= right ? QCPAxis::atLeft : QCPAxis::atRight);
        axis->setNumberFormat(QStringLiteral("gb"));
        axis->grid()->setVisible(false);
    }
    axis->setVisible(true);
    axis->setLabel(unit.isEmpty() ? QStringLiteral("(no unit)") : unit);
    unitAxes_.push_back({unit, axis});
    return axis;
}

void TrendWindow::releaseUnusedAxes()
{
    for (auto it = unitAxes_.begin(); it != unitAxes_.end();) {
        const QString unit = it->unit;
        const bool inUse =
            std::any_of(traces_.begin(), traces_.end(), [&](const Trace& t) { return t.line && t.unit == unit; });
        if (inUse) {
            ++it;
            continue;
        }
        QCPAxis* axis = it->axis;
        it = unitAxes_.erase(it);
        if (axis == plot_->yAxis) {
            // The left axis stays as the frame of an empty plot.
            axis->setLabel(QString());
        } else if (axis == plot_->yAxis2) {
            axis->setVisible(false);
        } else {
            plot_->axisRect()->removeAxis(axis);
        }
    }
}

void TrendWindow::fitValueAxis(QCPAxis* axis)
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Trace& t : traces_) {
        if (!t.line || t.line->valueAxis() != axis) continue;
        for (const double v : t.values)
            if (std::isfinite(v)) {
                lo = std::min(lo, v);
                hi = std::max(hi, v);
            }
    }
    ++settingView_;
    axis->setRange(lo <= hi ? paddedRange(lo, hi, 0.05, 1) : QCPRange(0, 1));
    --settingView_;
}

void TrendWindow::setKeyRange(double lower, double upper)
{
    ++settingView_;
    plot_->xAxis->setRange(lower, upper);
    --settingView_;
}

void TrendWindow::fitAll()
{
    double lo = std::numeric_limits<double>::infinity(), hi = -lo;
    for (const Trace& t : traces_) {
        if (!t.line) continue;
        for (std::size_t i = 0; i < t.times.size(); ++i)
            if (std::isfinite(t.values[i])) {
                lo = std::min(lo, t.times[i]);
                hi = std::max(hi, t.times[i]);
            }
    }
    if (lo <= hi) {
        const QCPRange r = paddedRange(lo, hi, 0.01, 60);
        setKeyRange(r.lower, r.upper);
    }
    for (const UnitAxis& u : unitAxes_) fitValueAxis(u.axis);
    followsRun_ = true;
    plot_->replot();
}

void TrendWindow::setBoxZoom(bool on)
{
    plot_->setBoxZoom(on);
    if (boxZoom_->isChecked() != on) boxZoom_->setChecked(on);
}

// ---------------------------------------------------------------- following the run

TrendWindow::RunMark TrendWindow::runMark() const
{
    RunMark mark;
    mark.samples = store_.sampleCount();
    SeriesStore::Cursor cursor = store_.samples();
    SeriesSample first;
    if (cursor.next(first)) {
        mark.firstFrame = first.frame;
        mark.firstTime = first.time;
    }
    return mark;
}

void TrendWindow::refresh()
{
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    reload();
}

void TrendWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    if (stale_) reload();
}

void TrendWindow::reload()
{
    stale_ = false;
    const RunMark mark = runMark();
    const bool newRun =
        mark.samples < seen_.samples || mark.firstFrame != seen_.firstFrame || mark.firstTime != seen_.firstTime;
    seen_ = mark;
    updateCounts();
    std::vector<Trace*> all;
    for (Trace& t : traces_) all.push_back(&t);
    if (!all.empty()) loadTraces(all);
    if (newRun || followsRun_) {
        fitAll();
    } else {
        plot_->replot();
    }
    updateReadout();
    updateActions();
}

void TrendWindow::updateCounts()
{
    syncingList_ = true;
    for (QTreeWidgetItem* item : items_)
        if (item) item->setText(kCountColumn, QString::number(store_.sampleCount(item->data(0, kChannelRole).toInt())));
    syncingList_ = false;
}

void TrendWindow::updateActions() { exportSeries_->setEnabled(!traces_.empty()); }

// ---------------------------------------------------------------- cursor

std::optional<std::size_t> TrendWindow::sampleAt(const Trace& t, double key)
{
    const auto after = std::upper_bound(t.times.begin(), t.times.end(), key);
    if (after == t.times.begin()) return std::nullopt;
    return static_cast<std::size_t>(after - t.times.begin() - 1);
}

std::vector<TrendWindow::ReadoutLine> TrendWindow::readoutAt(double key) const
{
    std::vector<ReadoutLine> out;
    out.reserve(traces_.size());
    for (const Trace& t : traces_) {
        ReadoutLine line;
        line.channel = t.channel;
        line.name = channelName(t.channel);
        line.value = QStringLiteral("-");
        if (const auto i = sampleAt(t, key)) {
            line.hasSample = true;
            line.sampleTime = t.times[*i];
            if (t.isText) {
                line.value = *i < t.texts.size() ? t.texts[*i] : QString();
            } else {
                line.value = numberText(t.values[*i]);
                if (!t.unit.isEmpty()) line.value += QLatin1Char(' ') + t.unit;
            }
        }
        out.push_back(std::move(line));
    }
    return out;
}

void TrendWindow::moveCursorTo(double key)
{
    plot_->showCursor(key);
    updateReadout();
    plot_->cursorLayer()->replot();
}

void TrendWindow::updateReadout()
{
    if (!plot_->cursorShown()) {
        for (Trace& t : traces_)
            if (t.tracer) t.tracer->setVisible(false);
        readout_->setText(traces_.empty() ? QStringLiteral("Tick channels on the left to plot them.")
                                          : QStringLiteral("Move the mouse over the plot to read the values."));
        return;
    }
    const double key = plot_->cursorKey();
    const QString cursorTime = utcText(key);
    const QString cursorDate = cursorTime.left(10);
    QString html = QStringLiteral(
                       "<b>%1 UTC</b><br><small>each channel's last sample at or before the cursor</small>"
                       "<table cellspacing=0 cellpadding=1>")
                       .arg(cursorTime.isEmpty() ? QStringLiteral("-") : cursorTime);
    const std::vector<ReadoutLine> lines = readoutAt(key);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const ReadoutLine& line = lines[i];
        Trace& t = traces_[i];
        QString when;
        if (line.hasSample) {
            when = utcText(line.sampleTime);
            if (when.startsWith(cursorDate)) when = when.mid(11);
        }
        html += QStringLiteral(
                    "<tr><td style='color:%1'>&#9632;</td><td>%2&nbsp;</td><td align=right><b>%3</b></td>"
                    "<td>&nbsp;%4</td></tr>")
                    .arg(t.colour.name(), line.name.toHtmlEscaped(), line.value.toHtmlEscaped(), when);
        if (t.tracer) {
            const auto k = sampleAt(t, key);
            const bool shown = k && std::isfinite(t.values[*k]);
            t.tracer->setVisible(shown);
            if (shown) t.tracer->position->setCoords(t.times[*k], t.values[*k]);
        }
    }
    html += QStringLiteral("</table>");
    readout_->setText(html);
}

// ---------------------------------------------------------------- export

void TrendWindow::setRunFiles(std::vector<std::string> captures) { runFiles_ = std::move(captures); }

QString TrendWindow::suggestedPath(const QString& kind, const QString& ending) const
{
    if (runFiles_.empty()) return QDir::home().filePath(kind + ending);
    // Beside the last capture, named as the reports are: up to the name's first ".".
    const QFileInfo last(localPath(runFiles_.back()));
    return last.dir().filePath(last.fileName().section(QLatin1Char('.'), 0, 0) + QLatin1Char('-') + kind + ending);
}

void TrendWindow::report(const WriteOutcome& out)
{
    statusBar()->showMessage(localPath(out.status));
    if (!out.ok) options_.seams.message(this, MessageIcon::Critical, kTitle, localPath(out.status));
}

WriteOutcome TrendWindow::exportPlot(const QString& path, PlotFormat format)
{
    QSize size = plot_->size();
    if (size.width() < 200 || size.height() < 150) size = QSize(1200, 700);
    const int w = size.width(), h = size.height();

    // The cursor belongs to the screen, not to the picture.
    const bool cursor = plot_->cursorLayer()->visible();
    plot_->cursorLayer()->setVisible(false);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    bool drawn = false;
    if (format == PlotFormat::Png) {
        drawn = plot_->toPixmap(w, h, 1.0).save(&buffer, "PNG");
    } else {
        auto paint = [&](QPaintDevice* device) {
            QCPPainter painter;
            if (!painter.begin(device)) return false;
            painter.setMode(QCPPainter::pmVectorized);
            painter.setMode(QCPPainter::pmNoCaching);
            plot_->toPainter(&painter, w, h);
            return painter.end();
        };
        if (format == PlotFormat::Svg) {
            QSvgGenerator svg;
            svg.setOutputDevice(&buffer);
            svg.setSize(size);
            svg.setViewBox(QRect(QPoint(0, 0), size));
            svg.setTitle(kTitle);
            drawn = paint(&svg);
        } else {
            QPdfWriter pdf(&buffer);
            pdf.setCreator(kTitle);
            pdf.setTitle(kTitle);
            // One pixel of the plot to one point of the page.
            pdf.setResolution(72);
            pdf.setPageLayout(QPageLayout(QPageSize(QSizeF(w, h), QPageSize::Point, QString(), QPageSize::ExactMatch),
                                          QPageLayout::Portrait, QMarginsF()));
            drawn = paint(&pdf);
        }
    }
    buffer.close();
    plot_->cursorLayer()->setVisible(cursor);
    plot_->replot();

    WriteOutcome out;
    if (!drawn) {
        out.path = localBytes(path);
        out.reason = "the picture could not be drawn";
        out.status = out.path + " could not be written: " + out.reason;
    } else {
        out = writeBytesSafely(localBytes(path), bytes, runFiles_);
    }
    report(out);
    return out;
}

WriteOutcome TrendWindow::exportSeries(const QString& path)
{
    const std::vector<int> channels = tickedChannels();
    SeriesCsvExport csv(store_, ChannelFilter::only(channels));
    const WriteOutcome out = writeFileSafely(
        localBytes(path), [&csv](std::string& piece) { return csv.next(piece); }, runFiles_);
    report(out);
    return out;
}

void TrendWindow::exportPlotAs()
{
    if (plotFilter_.isEmpty()) plotFilter_ = kPlotFilters.front();
    QString filter = plotFilter_;
    QString path = options_.seams.chooseSavePath(this, QStringLiteral("Export plot"),
                                                 suggestedPath(QStringLiteral("trends"), filterEnding(filter)),
                                                 kPlotFilters, filter);
    if (path.isEmpty()) return;
    if (kPlotFilters.contains(filter)) plotFilter_ = filter;
    // The name's ending chooses the format; a name without a known one gets the filter's.
    std::optional<PlotFormat> format = plotFormatOf(QStringLiteral(".") + QFileInfo(path).suffix().toLower());
    if (!format) {
        const QString ending = filterEnding(plotFilter_);
        path += ending;
        format = plotFormatOf(ending).value_or(PlotFormat::Png);
    }
    exportPlot(path, *format);
}

void TrendWindow::exportSeriesAs()
{
    if (traces_.empty()) return;
    const QString path = chooseCsvPath(options_.seams, this, QStringLiteral("Export time series"),
                                       suggestedPath(QStringLiteral("series"), QStringLiteral(".csv")));
    if (!path.isEmpty()) exportSeries(path);
}

}  // namespace corvane::ui
