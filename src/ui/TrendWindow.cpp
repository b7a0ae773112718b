/*
 * A trend window: a channel tree and a scrolling readout on the left, and on the right a plot
 * whose strips come from TrendStrips, beside a vertical scroll bar for strips that do not fit.
 * Ticks in the tree reach setTicked, which hands the new channel list to the strips, fits the view
 * when needed, updates the readout and saves the choice to QSettings. A change of the time axis
 * refits every strip's values. While settingView_ is above zero the window itself is setting the
 * time range; any other change stops the view from following the run. refresh reloads the store
 * now, or on the next show if the window is hidden; a RunMark tells a new run apart from one that
 * has grown.
 */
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
#include "TrendText.h"
#include "format/ValueFormat.h"
#include "series/ChannelFilter.h"
#include "series/SeriesChannels.h"
#include "series/SeriesExport.h"
#include "series/SeriesStore.h"
#include "store/Catalogue.h"
#include "store/ChannelStore.h"

namespace corvane::ui {

namespace {

// Each setting lives under the trends group: remember writes all four and restore reads them back.
const QString kTickedKey = QStringLiteral("trends/ticked");
const QString kGroupKey = QStringLiteral("trends/groupByUnit");
const QString kHeightKey = QStringLiteral("trends/stripHeight");
const QString kGeometryKey = QStringLiteral("trends/geometry");
// Keys pan by this share of the view, and zoom by this factor.
constexpr double kPanShare = 0.1;
// Plus or Equals divides the view's width by this and Minus multiplies it, about the centre: a 100
// s view becomes 80 s or 125 s, while a pan of 0.1 moves a 100 s view by 10 s.
constexpr double kZoomFactor = 1.25;

// The frame the window manager put around a window; none is known before it is shown.
QMargins frameMarginsOf(const QWidget* w)
{
    // Each side's margin is the distance between the frame's edge and the widget's edge; right()
    // and bottom() are both inclusive, so their difference is the frame's width on that side.
    const QRect outer = w->frameGeometry(), inner = w->geometry();
    return {inner.left() - outer.left(), inner.top() - outer.top(), outer.right() - inner.right(),
            outer.bottom() - inner.bottom()};
}

}  // namespace

// Delegates with default options, so there is no locale and no settings: nothing is restored or
// saved.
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
    setWindowTitle(kTrendTitle);
    // The natural size is only a request; fitToScreen shrinks it to the screen on the first show.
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
    // The window filters the readout's keys so that Left and Right step the cursor instead of
    // reaching the label.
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
    // The window filters the plot's events: a resize relays out the strips, and keys pan, zoom or
    // scroll the strips.
    plot_->installEventFilter(this);
    strips_ = new TrendStrips(plot_);
    strips_->setLocale(options_.locale.empty() ? QLocale() : QLocale(QString::fromStdString(options_.locale)));
    stripScroller_ = new QScrollBar(Qt::Vertical);
    stripScroller_->setObjectName(QStringLiteral("StripScroller"));
    // The scroll bar picks the first strip shown, and a change in the strips sets the scroll bar's
    // range in turn; updateScroller blocks the bar's signals so the two do not loop.
    connect(stripScroller_, &QScrollBar::valueChanged, strips_, &TrendStrips::setFirstStrip);
    connect(strips_, &TrendStrips::stripsChanged, this, &TrendWindow::updateScroller);
    auto* plotSide = new QWidget;
    auto* plotLayout = new QHBoxLayout(plotSide);
    plotLayout->setContentsMargins(0, 0, 0, 0);
    plotLayout->setSpacing(0);
    plotLayout->addWidget(plot_, 1);
    plotLayout->addWidget(stripScroller_);

    // User pans, zooms and wheel turns arrive here with settingView_ at zero and end following the
    // run; fitAll's own range change goes through setKeyRange and keeps it.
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
    // Unticking goes first, so that a single tick change needs at most two calls to setTicked.
    connect(channels_, &TrendChannelTree::ticksChanged, this,
            [this](const std::vector<int>& on, const std::vector<int>& off) {
                if (!off.empty()) setTicked(off, false);
                if (!on.empty()) setTicked(on, true);
            });
    statusBar()->showMessage(
        QStringLiteral("Wheel or +/-: zoom time   Drag or arrows: pan   Ctrl+drag: zoom to a box   "
                       "Double click or Home: fit all"));
    // The run at opening is remembered, so the first reload can tell whether the store now holds
    // another run.
    seen_ = runMark();
    channels_->setCounts(store_);
    // restore may tick channels; fitAll then covers their samples, and the readout and actions
    // reflect them.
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
    // The spin box cannot go below the strips' smallest height; a step is 20 px.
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
    // The action is added to the window, not to the toolbar, so Escape and the platform's close
    // key work without a button.
    close_ = new QAction(QStringLiteral("Close"), this);
    close_->setShortcuts({QKeySequence(Qt::Key_Escape), QKeySequence::Close});
    connect(close_, &QAction::triggered, this, &QWidget::close);
    addAction(close_);

    // The toolbar's buttons take the focus from Tab, after the list and the readout and
    // before the plot.
    QWidget* previous = readout_;
    // The chain runs filter, tree, readout, three toolbar buttons, the height spin box, both
    // export buttons, and then the plot. The buttons get StrongFocus so that Tab stops on them.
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
    // The ticked order is the strips' trace order, which is the order in which channels were
    // ticked.
    std::vector<int> out;
    for (const TrendStrips::Trace& t : strips_->traces()) out.push_back(t.channel);
    return out;
}

QCPGraph* TrendWindow::graphOf(int channel) const
{
    const TrendStrips::Trace* t = strips_->traceOf(channel);
    // Text channels give no graph, because their line holds only the marks where the text changes,
    // so valueAxisOf gives none for them either.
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
    // The new list keeps the current order: ticking appends only recorded channels that are not
    // present, and unticking removes them. For example, with {3, 5} ticked, ticking {5, 7} gives
    // {3, 5, 7}.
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
    // When nothing changed, nothing is redrawn or saved.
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
    // Called from restore, this brings the action into step; setChecked emits toggled, which calls
    // here again, and the strips' own check below stops the outer call from repeating the work.
    if (groupByUnit_->isChecked() != on) groupByUnit_->setChecked(on);
    if (strips_->groupByUnit() == on) return;
    strips_->setGroupByUnit(on);
    updateReadout();
    remember();
}

void TrendWindow::setStripHeight(int pixels)
{
    // Setting the spin box emits valueChanged, which calls this again; the spin box also keeps its
    // value within its range.
    if (stripHeight_->value() != pixels) stripHeight_->setValue(pixels);
    strips_->setStripHeight(pixels);
    remember();
}

void TrendWindow::updateScroller()
{
    // With 10 strips and 4 shown, the range is 0 to 6 with a page step of 4; when every strip
    // fits, the bar is hidden.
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
    // A counter rather than a flag, so the rangeChanged handler sees every change made from here
    // as the window's own.
    ++settingView_;
    plot_->xAxis->setRange(lower, upper);
    --settingView_;
}

void TrendWindow::fitAll()
{
    // The ticked channels' samples; without any (nothing ticked, or channels the run lacks),
    // the run's span; before a run, the last day up to the next hour.
    std::optional<std::pair<double, double>> span = strips_->timeSpan();
    // Without samples of a ticked channel, the store's whole run is used.
    if (!span)
        if (const auto run = store_.timeSpan())
            span.emplace(static_cast<double>(run->first), static_cast<double>(run->second));
    if (span) {
        const double lo = span->first, hi = span->second;
        // A margin of 1% on each side: a span from 1000 to 2000 shows 990 to 2010. A single
        // instant gets 60 s on each side.
        const double pad = hi > lo ? (hi - lo) * 0.01 : 60;
        setKeyRange(lo - pad, hi + pad);
    } else if (plot_->xAxis->range().lower == 0 && plot_->xAxis->range().upper == 5) {
        // Now is rounded up to the hour: at 10:20 the view runs from 11:00 the day before to 11:00
        // today.
        const double now = std::ceil(static_cast<double>(QDateTime::currentSecsSinceEpoch()) / 3600) * 3600;
        setKeyRange(now - 86400, now);
    }
    strips_->clearValueZoom();
    // Set after the range change, so the fitted view follows later reloads.
    followsRun_ = true;
    plot_->replot();
}

void TrendWindow::setBoxZoom(bool on)
{
    // Called from the plot or the action; the check keeps the action's state in step without
    // toggling it twice.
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
    // Both ends move by the share of the width. This does not go through setKeyRange, so a key pan
    // stops following the run.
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
    // A resize of the plot relays out the strips, and false lets the plot handle the resize as
    // well.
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
        // Up and Down scroll by one strip, PageUp and PageDown by a page; the scroll bar keeps the
        // value inside its range.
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
    // An empty store leaves the mark's defaults, apart from a sample count of zero.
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
    // A hidden window only marks itself stale; showEvent reloads it.
    if (!isVisible()) {
        stale_ = true;
        return;
    }
    reload();
}

void TrendWindow::showEvent(QShowEvent* event)
{
    QMainWindow::showEvent(event);
    // The first show alone fits the window to the screen, after the restored geometry has been
    // applied.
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
    // The window's size is bounded to the screen's free area less the frame. It moves only when
    // its frame is not inside the area, and then centredPosition's frame position is shifted by
    // the left and top margins to give the widget's position.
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
    // The run is new when samples were lost or the first sample's frame or time differs, as when
    // the store was emptied and filled again. A run that only grew keeps the view unless it is
    // being followed.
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

// CSV export needs at least one ticked channel.
void TrendWindow::updateActions() { exportSeries_->setEnabled(!strips_->traces().empty()); }

// ---------------------------------------------------------------- memory

void TrendWindow::remember() const
{
    QSettings* s = options_.settings.get();
    // Nothing is saved during restore: the calls it makes would otherwise write the empty tick
    // list before the saved one is read.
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
    // Geometry comes last; on the first show fitToScreen bounds it to the screen.
    if (s->contains(kGeometryKey)) restoreGeometry(s->value(kGeometryKey).toByteArray());
    restoring_ = false;
}

}  // namespace corvane::ui
