#include "TrendWindow.h"

#include <QAction>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QSplitter>
#include <QStatusBar>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

#include "LocalText.h"
#include "ScreenFit.h"
#include "TrendChannelTree.h"
#include "TrendPlot.h"
#include "TrendStrips.h"
#include "format/ValueFormat.h"
#include "series/ChannelFilter.h"
#include "series/SeriesChannels.h"
#include "series/SeriesExport.h"
#include "series/SeriesStore.h"
#include "store/Catalogue.h"
#include "store/ChannelStore.h"

namespace corvane::ui {

namespace {

const QString kTitle = QStringLiteral("Trends - Corvane Telemetry Decoder");
const QStringList kPlotFilters = {QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG drawing (*.svg)"),
                                  QStringLiteral("PDF document (*.pdf)")};
const QString kTickedKey = QStringLiteral("trends/ticked");
const QString kGroupKey = QStringLiteral("trends/groupByUnit");
const QString kHeightKey = QStringLiteral("trends/stripHeight");
const QString kGeometryKey = QStringLiteral("trends/geometry");
// Keys pan by this share of the view, and zoom by this factor.
constexpr double kPanShare = 0.1;
constexpr double kZoomFactor = 1.25;

QString channelName(int channel)
{
    return QString::number(channel) + QLatin1Char(' ') + latin1(seriesCaption(channel));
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

// Letter where the locale measures in inches, else A4.
QPageSize::PageSizeId paperOf(const std::string& locale)
{
    const QLocale l = locale.empty() ? QLocale() : QLocale(QString::fromStdString(locale));
    return l.measurementSystem() == QLocale::ImperialUSSystem ? QPageSize::Letter : QPageSize::A4;
}

// The frame the window manager put around a window; none is known before it is shown.
QMargins frameMarginsOf(const QWidget* w)
{
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

}  // namespace

TrendWindow::TrendWindow(const SeriesStore& store, QWidget* parent) : TrendWindow(store, Options{}, parent) {}

TrendWindow::TrendWindow(const SeriesStore& store, Options options, QWidget* parent)
    : QMainWindow(parent),
      store_(store),
      options_(std::move(options)),
      formatter_(std::make_unique<ValueFormatter>(options_.locale)),
      noTexts_(std::make_unique<ChannelStore>())
{
    setObjectName(QStringLiteral("TrendWindow"));
    setWindowFlag(Qt::Window);
    setWindowTitle(kTitle);
    resize(kNaturalWidth, kNaturalHeight);

    auto* side = new QWidget;
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(4, 4, 0, 4);
    channels_ = new TrendChannelTree;
    readout_ = new QLabel;
    readout_->setObjectName(QStringLiteral("Readout"));
    readout_->setTextFormat(Qt::RichText);
    readout_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    readout_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    readout_->setWordWrap(true);
    readout_->setMargin(4);
    // Left and Right move the cursor sample by sample while the readout has the focus.
    readout_->setFocusPolicy(Qt::StrongFocus);
    readout_->installEventFilter(this);
    viewTable_ = new QLabel;
    viewTable_->setObjectName(QStringLiteral("ViewNumbers"));
    viewTable_->setTextFormat(Qt::RichText);
    viewTable_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    viewTable_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    viewTable_->setMargin(4);
    auto* numbers = new QWidget;
    auto* numbersLayout = new QVBoxLayout(numbers);
    numbersLayout->setContentsMargins(0, 0, 0, 0);
    numbersLayout->addWidget(readout_);
    numbersLayout->addWidget(viewTable_);
    numbersLayout->addStretch(1);
    // Many ticked channels make a long readout: it scrolls rather than squeezing the list.
    auto* readoutArea = new QScrollArea;
    readoutArea->setWidget(numbers);
    readoutArea->setWidgetResizable(true);
    readoutArea->setMinimumHeight(80);
    readoutArea->setFocusPolicy(Qt::NoFocus);
    sideLayout->addWidget(channels_, 3);
    sideLayout->addWidget(readoutArea, 2);

    plot_ = new TrendPlot;
    plot_->setObjectName(QStringLiteral("TrendPlot"));
    plot_->setBackground(Qt::white);
    plot_->setAutoAddPlottableToLegend(false);
    plot_->setMinimumSize(200, 120);
    plot_->installEventFilter(this);
    strips_ = new TrendStrips(plot_);
    strips_->setLocale(options_.locale.empty() ? QLocale() : QLocale(QString::fromStdString(options_.locale)));
    stripScroller_ = new QScrollBar(Qt::Vertical);
    stripScroller_->setObjectName(QStringLiteral("StripScroller"));
    connect(stripScroller_, &QScrollBar::valueChanged, strips_, &TrendStrips::setFirstStrip);
    connect(strips_, &TrendStrips::stripsChanged, this, &TrendWindow::updateScroller);
    auto* plotSide = new QWidget;
    auto* plotLayout = new QHBoxLayout(plotSide);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plotLayout->setSpacing(0);
    plotLayout->addWidget(plot_, 1);
    plotLayout->addWidget(stripScroller_);

    connect(plot_->xAxis, qOverload<const QCPRange&>(&QCPAxis::rangeChanged), this, [this] {
        if (settingView_ == 0) followsRun_ = false;
        viewChanged();
    });
    connect(plot_, &TrendPlot::cursorMoved, this, &TrendWindow::moveCursorTo);
    connect(plot_, &TrendPlot::fitRequested, this, &TrendWindow::fitAll);

    auto* splitter = new QSplitter(Qt::Horizontal);
    splitter->addWidget(side);
    splitter->addWidget(plotSide);
    splitter->setStretchFactor(0, 0);
    splitter->setStretchFactor(1, 1);
    splitter->setSizes({330, 870});
    splitter->setChildrenCollapsible(false);
    setCentralWidget(splitter);

    buildActions();
    connect(channels_, &TrendChannelTree::ticksChanged, this,
            [this](const std::vector<int>& on, const std::vector<int>& off) {
                if (!off.empty()) setTicked(off, false);
                if (!on.empty()) setTicked(on, true);
            });
    statusBar()->showMessage(
        QStringLiteral("Wheel or +/-: zoom time   Drag or arrows: pan   Ctrl+drag: zoom to a box   "
                       "Double click or Home: fit all"));
    seen_ = runMark();
    channels_->setCounts(store_);
    restore();
    fitAll();
    updateReadout();
    updateActions();
}

TrendWindow::~TrendWindow() = default;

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
    boxZoom_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    boxZoom_->setToolTip(QStringLiteral("Drag a box to zoom to it (Ctrl+B; or hold Ctrl while dragging)"));
    connect(boxZoom_, &QAction::toggled, this, &TrendWindow::setBoxZoom);
    bar->addSeparator();
    groupByUnit_ = bar->addAction(QStringLiteral("Strip per unit"));
    groupByUnit_->setCheckable(true);
    groupByUnit_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_U));
    groupByUnit_->setToolTip(QStringLiteral("Channels of one unit share a strip (Ctrl+U)"));
    connect(groupByUnit_, &QAction::toggled, this, &TrendWindow::setGroupByUnit);
    auto* heightLabel = new QLabel(QStringLiteral(" Strip height "));
    stripHeight_ = new QSpinBox;
    stripHeight_->setObjectName(QStringLiteral("StripHeight"));
    stripHeight_->setRange(TrendStrips::kSmallestStripHeight, 2000);
    stripHeight_->setSingleStep(20);
    stripHeight_->setSuffix(QStringLiteral(" px"));
    stripHeight_->setValue(strips_->stripHeight());
    stripHeight_->setToolTip(QStringLiteral("The least height of a strip: strips that do not fit are scrolled to"));
    heightLabel->setBuddy(stripHeight_);
    connect(stripHeight_, &QSpinBox::valueChanged, this, &TrendWindow::setStripHeight);
    bar->addWidget(heightLabel);
    bar->addWidget(stripHeight_);
    bar->addSeparator();
    exportPlot_ = bar->addAction(QStringLiteral("Export plot..."), this, &TrendWindow::exportPlotAs);
    exportPlot_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_E));
    exportPlot_->setToolTip(QStringLiteral("Save the plot as PNG, SVG or PDF (Ctrl+E)"));
    exportSeries_ = bar->addAction(QStringLiteral("Export CSV..."), this, &TrendWindow::exportSeriesAs);
    exportSeries_->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_E));
    exportSeries_->setToolTip(
        QStringLiteral("Save every sample of the ticked channels as a time series (Ctrl+Shift+E)"));
    close_ = new QAction(QStringLiteral("Close"), this);
    close_->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence::Close});
    connect(close_, &QAction::triggered, this, &QWidget::close);
    addAction(close_);

    // The toolbar's buttons take the focus from Tab, after the list and the readout and
    // before the plot.
    QWidget* previous = readout_;
    setTabOrder(channels_->filter(), channels_->tree());
    setTabOrder(channels_->tree(), readout_);
    for (QAction* a : {fitAll_, boxZoom_, groupByUnit_}) {
        QWidget* button = bar->widgetForAction(a);
        button->setFocusPolicy(Qt::StrongFocus);
        setTabOrder(previous, button);
        previous = button;
    }
    setTabOrder(previous, stripHeight_);
    previous = stripHeight_;
    for (QAction* a : {exportPlot_, exportSeries_}) {
        QWidget* button = bar->widgetForAction(a);
        button->setFocusPolicy(Qt::StrongFocus);
        setTabOrder(previous, button);
        previous = button;
    }
    setTabOrder(previous, plot_);
}

// ---------------------------------------------------------------- ticking

std::vector<int> TrendWindow::tickedChannels() const
{
    std::vector<int> out;
    for (const TrendStrips::Trace& t : strips_->traces()) out.push_back(t.channel);
    return out;
}

QCPGraph* TrendWindow::graphOf(int channel) const
{
    const TrendStrips::Trace* t = strips_->traceOf(channel);
    return t && !t->isText ? t->line : nullptr;
}

QCPGraph* TrendWindow::dotsOf(int channel) const
{
    const TrendStrips::Trace* t = strips_->traceOf(channel);
    return t ? t->dots : nullptr;
}

QCPAxis* TrendWindow::valueAxisOf(int channel) const
{
    const QCPGraph* g = graphOf(channel);
    return g ? g->valueAxis() : nullptr;
}

QCPAxisRect* TrendWindow::stripOf(int channel) const
{
    const TrendStrips::Trace* t = strips_->traceOf(channel);
    return t ? t->strip : nullptr;
}

QCPAxis* TrendWindow::timeAxis() const { return plot_->timeAxis(); }
QTreeWidget* TrendWindow::channelList() const { return channels_->tree(); }
QLineEdit* TrendWindow::channelFilter() const { return channels_->filter(); }
QTreeWidgetItem* TrendWindow::itemOf(int channel) const { return channels_->itemOf(channel); }

void TrendWindow::setTicked(const std::vector<int>& channels, bool ticked)
{
    std::vector<int> now = tickedChannels();
    const std::size_t before = now.size();
    bool changed = false;
    for (const int channel : channels) {
        const auto at = std::find(now.begin(), now.end(), channel);
        if (ticked && at == now.end() && isRecordedChannel(channel)) {
            now.push_back(channel);
            changed = true;
        } else if (!ticked && at != now.end()) {
            now.erase(at);
            changed = true;
        }
    }
    if (!changed) return;
    strips_->setChannels(now, store_);
    // The first channels ticked show the run, as do all while the view follows it.
    if (followsRun_ || before == 0) fitAll();
    channels_->showTicked(now);
    updateReadout();
    updateViewTable();
    updateActions();
    remember();
    plot_->replot();
}

void TrendWindow::setGroupByUnit(bool on)
{
    if (groupByUnit_->isChecked() != on) groupByUnit_->setChecked(on);
    if (strips_->groupByUnit() == on) return;
    strips_->setGroupByUnit(on);
    updateReadout();
    remember();
}

void TrendWindow::setStripHeight(int pixels)
{
    if (stripHeight_->value() != pixels) stripHeight_->setValue(pixels);
    strips_->setStripHeight(pixels);
    remember();
}

void TrendWindow::updateScroller()
{
    const int hidden = strips_->stripCount() - strips_->stripsShown();
    const QSignalBlocker quiet(stripScroller_);
    stripScroller_->setRange(0, std::max(0, hidden));
    stripScroller_->setPageStep(std::max(1, strips_->stripsShown()));
    stripScroller_->setValue(strips_->firstStrip());
    stripScroller_->setVisible(hidden > 0);
}

// ---------------------------------------------------------------- the view

void TrendWindow::setKeyRange(double lower, double upper)
{
    ++settingView_;
    plot_->xAxis->setRange(lower, upper);
    --settingView_;
}

void TrendWindow::fitAll()
{
    // The ticked channels' samples; without any (nothing ticked, or channels the run lacks),
    // the run's span; before a run, the last day up to the next hour.
    std::optional<std::pair<double, double>> span = strips_->timeSpan();
    if (!span)
        if (const auto run = store_.timeSpan())
            span.emplace(static_cast<double>(run->first), static_cast<double>(run->second));
    if (span) {
        const double lo = span->first, hi = span->second;
        const double pad = hi > lo ? (hi - lo) * 0.01 : 60;
        setKeyRange(lo - pad, hi + pad);
    } else if (plot_->xAxis->range().lower == 0 && plot_->xAxis->range().upper == 5) {
        const double now = std::ceil(static_cast<double>(QDateTime::currentSecsSinceEpoch()) / 3600) * 3600;
        setKeyRange(now - 86400, now);
    }
    strips_->clearValueZoom();
    followsRun_ = true;
    plot_->replot();
}

void TrendWindow::setBoxZoom(bool on)
{
    plot_->setBoxZoom(on);
    if (boxZoom_->isChecked() != on) boxZoom_->setChecked(on);
}

void TrendWindow::viewChanged()
{
    strips_->fitValues();
    updateViewTable();
}

void TrendWindow::panBy(double share)
{
    const QCPRange r = plot_->xAxis->range();
    plot_->xAxis->setRange(r.lower + r.size() * share, r.upper + r.size() * share);
    plot_->replot();
}

void TrendWindow::zoomBy(double factor)
{
    plot_->xAxis->scaleRange(factor, plot_->xAxis->range().center());
    plot_->replot();
}

bool TrendWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Resize && watched == plot_) {
        strips_->relayout();
        return false;
    }
    if (event->type() != QEvent::KeyPress) return QMainWindow::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    if (watched == readout_ && (key->key() == Qt::Key_Left || key->key() == Qt::Key_Right)) {
        stepCursor(key->key() == Qt::Key_Left ? -1 : 1);
        return true;
    }
    if (watched != plot_) return QMainWindow::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Left: panBy(-kPanShare); return true;
    case Qt::Key_Right: panBy(kPanShare); return true;
    case Qt::Key_Plus:
    case Qt::Key_Equal: zoomBy(1 / kZoomFactor); return true;
    case Qt::Key_Minus: zoomBy(kZoomFactor); return true;
    case Qt::Key_Up:
    case Qt::Key_PageUp:
        stripScroller_->setValue(stripScroller_->value() - (key->key() == Qt::Key_Up ? 1 : stripScroller_->pageStep()));
        return true;
    case Qt::Key_Down:
    case Qt::Key_PageDown:
        stripScroller_->setValue(stripScroller_->value() +
                                 (key->key() == Qt::Key_Down ? 1 : stripScroller_->pageStep()));
        return true;
    default: return QMainWindow::eventFilter(watched, event);
    }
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
    if (!placed_) {
        placed_ = true;
        fitToScreen();
    }
    if (stale_) reload();
}

void TrendWindow::hideEvent(QHideEvent* event)
{
    QMainWindow::hideEvent(event);
    remember();
}

void TrendWindow::moveEvent(QMoveEvent* event)
{
    QMainWindow::moveEvent(event);
    // A window manager tells the size of its frame only once the window is shown: fitted
    // again with it, the title bar stays on the screen.
    if (placed_ && isVisible() && frameMarginsOf(this) != fittedFrame_) fitToScreen();
}

void TrendWindow::fitToScreen()
{
    const QScreen* s = screen();
    if (!s) return;
    fittedFrame_ = frameMarginsOf(this);
    const QRect available = s->availableGeometry();
    const QRect free = available.marginsRemoved(fittedFrame_);
    // As large as asked for (or as remembered), never larger than the screen's free area.
    const QSize wanted = size().boundedTo(free.size());
    if (wanted != size()) resize(wanted);
    // A window's position is that of its frame.
    if (!available.contains(frameGeometry()))
        move(centredPosition(size(), available, fittedFrame_) - QPoint(fittedFrame_.left(), fittedFrame_.top()));
}

void TrendWindow::reload()
{
    stale_ = false;
    const RunMark mark = runMark();
    const bool newRun =
        mark.samples < seen_.samples || mark.firstFrame != seen_.firstFrame || mark.firstTime != seen_.firstTime;
    seen_ = mark;
    channels_->setCounts(store_);
    strips_->reload(store_);
    if (newRun || followsRun_)
        fitAll();
    else
        plot_->replot();
    updateReadout();
    updateViewTable();
    updateActions();
}

void TrendWindow::updateActions() { exportSeries_->setEnabled(!strips_->traces().empty()); }

// ---------------------------------------------------------------- memory

void TrendWindow::remember() const
{
    QSettings* s = options_.settings.get();
    if (!s || restoring_) return;
    QVariantList ticked;
    for (const int c : tickedChannels()) ticked.append(c);
    s->setValue(kTickedKey, ticked);
    s->setValue(kGroupKey, strips_->groupByUnit());
    s->setValue(kHeightKey, strips_->stripHeight());
    if (isVisible()) s->setValue(kGeometryKey, saveGeometry());
}

void TrendWindow::restore()
{
    QSettings* s = options_.settings.get();
    if (!s) return;
    restoring_ = true;
    setGroupByUnit(s->value(kGroupKey, false).toBool());
    setStripHeight(s->value(kHeightKey, TrendStrips::kDefaultStripHeight).toInt());
    std::vector<int> ticked;
    for (const QVariant& v : s->value(kTickedKey).toList()) ticked.push_back(v.toInt());
    if (!ticked.empty()) setTicked(ticked, true);
    if (s->contains(kGeometryKey)) restoreGeometry(s->value(kGeometryKey).toByteArray());
    restoring_ = false;
}

// ---------------------------------------------------------------- numbers

QString TrendWindow::valueText(int channel, double v) const
{
    if (std::isnan(v)) return QStringLiteral("nan");
    if (std::isinf(v)) return v > 0 ? QStringLiteral("inf") : QStringLiteral("-inf");
    if (const auto text = formatter_->text(channel, v, *noTexts_)) return QString::fromStdString(*text);
    return meanText(channel, v);
}

QString TrendWindow::meanText(int channel, double v) const
{
    if (!std::isfinite(v)) return valueText(channel, v);
    if (ChannelCatalogue::formatClass(channel) == FormatClass::Fixed2) return valueText(channel, v);
    // The shortest text that reads back as the number, as a float where it is one: the
    // decoders' singles print as "0.024491", not "0.02449100092".
    char buf[64];
    const float single = static_cast<float>(v);
    const auto r = static_cast<double>(single) == v
                       ? std::to_chars(buf, buf + sizeof buf, single)
                       : std::to_chars(buf, buf + sizeof buf, v, std::chars_format::general, 10);
    QString text = QString::fromLatin1(buf, r.ptr - buf);
    const QLocale locale = options_.locale.empty() ? QLocale() : QLocale(QString::fromStdString(options_.locale));
    return text.replace(QLatin1Char('.'), locale.decimalPoint());
}

std::vector<TrendWindow::ReadoutLine> TrendWindow::readoutAt(double key) const
{
    std::vector<ReadoutLine> out;
    for (const TrendStrips::Trace& t : strips_->traces()) {
        ReadoutLine line;
        line.channel = t.channel;
        line.name = channelName(t.channel);
        line.value = QStringLiteral("-");
        if (const auto i = t.data.sampleAt(key)) {
            line.hasSample = true;
            line.sampleTime = t.data.times()[*i];
            if (t.isText) {
                line.value = *i < t.texts.size() ? t.texts[*i] : QString();
            } else {
                line.value = valueText(t.channel, t.data.values()[*i]);
                if (!t.unit.isEmpty()) line.value += QLatin1Char(' ') + t.unit;
            }
        }
        out.push_back(std::move(line));
    }
    return out;
}

std::vector<TrendWindow::SpanLine> TrendWindow::viewNumbers() const
{
    const QCPRange view = plot_->xAxis->range();
    std::vector<SpanLine> out;
    for (const TrendStrips::Trace& t : strips_->traces()) {
        SpanLine line;
        line.channel = t.channel;
        const SeriesTrace::Span s = t.data.span(view.lower, view.upper);
        line.count = s.count;
        const bool numbers = !t.isText && s.finite > 0;
        line.min = numbers ? valueText(t.channel, s.min) : QStringLiteral("-");
        line.max = numbers ? valueText(t.channel, s.max) : QStringLiteral("-");
        line.mean = numbers ? meanText(t.channel, s.mean) : QStringLiteral("-");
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

void TrendWindow::stepCursor(int direction)
{
    const QCPRange view = plot_->xAxis->range();
    const double from = plot_->cursorShown() ? plot_->cursorKey() : (direction > 0 ? view.lower : view.upper);
    std::optional<double> next;
    for (const TrendStrips::Trace& t : strips_->traces()) {
        const std::vector<double>& times = t.data.times();
        if (direction > 0) {
            const auto it = std::upper_bound(times.begin(), times.end(), from);
            if (it != times.end() && (!next || *it < *next)) next = *it;
        } else {
            const auto it = std::lower_bound(times.begin(), times.end(), from);
            if (it != times.begin() && (!next || *(it - 1) > *next)) next = *(it - 1);
        }
    }
    if (!next) return;
    // The view follows a cursor that leaves it.
    if (!view.contains(*next)) panBy((*next - view.center()) / view.size());
    moveCursorTo(*next);
}

void TrendWindow::updateReadout()
{
    const auto& traces = strips_->traces();
    if (!plot_->cursorShown()) {
        for (const TrendStrips::Trace& t : traces)
            if (t.tracer) t.tracer->setVisible(false);
        readout_->setText(traces.empty() ? QStringLiteral("Tick channels on the left to plot them.")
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
        const TrendStrips::Trace& t = traces[i];
        QString when;
        if (line.hasSample) {
            when = utcText(line.sampleTime);
            if (when.startsWith(cursorDate)) when = when.mid(11);
        }
        html += QStringLiteral(
                    "<tr><td style='color:%1'>&#9632;</td><td>%2&nbsp;</td><td align=right><b>%3</b></td>"
                    "<td>&nbsp;%4</td></tr>")
                    .arg(t.pen.color().name(), line.name.toHtmlEscaped(), line.value.toHtmlEscaped(), when);
        if (t.tracer) {
            const auto k = t.data.sampleAt(key);
            const bool shown = k && std::isfinite(t.data.values()[*k]) && !t.hidden && t.strip && t.strip->visible();
            t.tracer->setVisible(shown);
            if (shown) t.tracer->position->setCoords(t.data.times()[*k], t.data.values()[*k]);
        }
    }
    html += QStringLiteral("</table>");
    readout_->setText(html);
}

void TrendWindow::updateViewTable()
{
    const auto& traces = strips_->traces();
    if (traces.empty()) {
        viewTable_->clear();
        return;
    }
    const QCPRange view = plot_->xAxis->range();
    QString html = QStringLiteral(
                       "<b>In view</b> <small>%1 to %2 UTC</small>"
                       "<table cellspacing=0 cellpadding=1><tr><th></th><th align=left>channel</th>"
                       "<th align=right>n</th><th align=right>min</th><th align=right>max</th>"
                       "<th align=right>mean</th></tr>")
                       .arg(utcText(view.lower), utcText(view.upper));
    const std::vector<SpanLine> lines = viewNumbers();
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const SpanLine& l = lines[i];
        html += QStringLiteral(
                    "<tr><td style='color:%1'>&#9632;</td><td>%2&nbsp;</td><td align=right>%3</td>"
                    "<td align=right>&nbsp;%4</td><td align=right>&nbsp;%5</td><td align=right>&nbsp;%6</td></tr>")
                    .arg(traces[i].pen.color().name(), QString::number(l.channel), QString::number(l.count),
                         l.min.toHtmlEscaped(), l.max.toHtmlEscaped(), l.mean.toHtmlEscaped());
    }
    html += QStringLiteral("</table>");
    viewTable_->setText(html);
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

TitleBlock TrendWindow::titleBlock() const
{
    TitleBlock t;
    QStringList names;
    for (const std::string& f : runFiles_) names.append(QFileInfo(localPath(f)).fileName());
    t.captures = names.join(QStringLiteral(", "));
    const QCPRange view = plot_->xAxis->range();
    t.span = QStringLiteral("%1 to %2 UTC").arg(utcText(view.lower), utcText(view.upper));
    QStringList channels;
    for (const TrendStrips::Trace& tr : strips_->traces()) channels.append(tr.name);
    t.channels = channels.join(QStringLiteral(", "));
    return t;
}

WriteOutcome TrendWindow::exportPlot(const QString& path, PlotFormat format, const PlotExportOptions& options)
{
    PlotExportOptions o = options;
    if (!o.page) o.page = paperOf(options_.locale);
    const QByteArray bytes = renderPlot(*plot_, titleBlock(), format, o, kTitle);
    strips_->placeTextLabels();
    WriteOutcome out;
    if (bytes.isEmpty()) {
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
    const WriteOutcome out = writeSeriesFile(localBytes(path), store_, ChannelFilter::only(channels), runFiles_);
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
    PlotExportOptions picture;
    picture.size = plot_->size();
    picture.page = paperOf(options_.locale);
    if (options_.askPicture && !options_.askPicture(this, *format, picture)) return;
    exportPlot(path, *format, picture);
}

void TrendWindow::exportSeriesAs()
{
    if (strips_->traces().empty()) return;
    const QString path = chooseCsvPath(options_.seams, this, QStringLiteral("Export time series"),
                                       suggestedPath(QStringLiteral("series"), QStringLiteral(".csv")));
    if (!path.isEmpty()) exportSeries(path);
}

}  // namespace corvane::ui
