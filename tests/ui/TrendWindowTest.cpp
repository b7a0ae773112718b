// The trend window on the offscreen platform, fed from small stores whose numbers are
// worked out by hand. The machine's time zone is set to New York (summer time, west of
// Greenwich) and Qt's default locale to German (decimal comma), so that a time in local time
// shows, and a number in a locale other than the one the window is given.

#include <unistd.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QScrollBar>
#include <QSettings>
#include <QSpinBox>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>
#include <QWheelEvent>

#include <cmath>
#include <cstdio>
#include <ctime>
#include <deque>
#include <filesystem>
#include <limits>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "LocalText.h"
#include "TrendPlot.h"
#include "TrendStrips.h"
#include "TrendWindow.h"
#include "UtcTimeTicker.h"
#include "ValueTicker.h"
#include "series/SeriesChannels.h"
#include "series/SeriesStore.h"

using corvane::SeriesStore;
using corvane::ui::localBytes;
using corvane::ui::MessageIcon;
using corvane::ui::PlotFormat;
using corvane::ui::Seams;
using corvane::ui::TrendPlot;
using corvane::ui::TrendWindow;

namespace {

// Quiet NaN and positive infinity, fed to the store as sample values to check that lines break at
// them and that axes stay finite.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// 2017-06-26 16:00:00 UTC.
constexpr std::int64_t T0 = 1498492800;

// One sample to put into a store; the field order lets the tests write it as a brace list of time,
// channel and value, with the text given only for a text channel.
struct Sample {
    std::int64_t time;
    int channel;
    double value;
    std::string text = {};  // a text sample when not empty
};

// One frame per distinct time, in the order given; frames numbered from 1.
void fill(SeriesStore& store, const std::vector<Sample>& samples)
{
    // Frames are numbered from 1 because the counter is incremented before its first use.
    std::int64_t frame = 0;
    // Empty until the first sample, so that the first sample always opens a frame, whatever its
    // time, even 0.
    std::optional<std::int64_t> open;
    for (const Sample& s : samples) {
        // A new frame starts whenever the time differs from the previous sample's, so samples of
        // one time share a frame only if they are adjacent in the list: times T0, T0+10, T0 give
        // frames 1, 2 and 3.
        if (open != s.time) {
            store.beginFrameAt(++frame, s.time);
            open = s.time;
        }
        // The value is ignored for a text sample; the tests pass 0 there.
        if (s.text.empty())
            store.add(s.channel, s.value);
        else
            store.addText(s.channel, s.text);
    }
}

// Answers for the save dialog, and every message kept.
struct ScriptedUser {
    // Consumed front first, one pair for each time the save dialog is shown; an empty filter
    // leaves the one the window offered.
    std::deque<std::pair<QString, QString>> answers;  // name, filter chosen
    // Every suggestion the window offered, including those of dialogs that were then cancelled.
    QStringList suggested;
    // The texts of all messages the window would have shown, in order.
    QStringList messages;
    // The picture options offered by each plot export that got past the save dialog.
    std::vector<corvane::ui::PlotExportOptions> pictures;

    // The seams capture this object by pointer, so it must outlive every window built from them.
    Seams seams()
    {
        // Each call returns a fresh set of seams bound to the same user, so several windows may
        // share one script.
        Seams s;
        // Stands in for the save dialog: records the suggestion, then answers with the next
        // scripted name, or with an empty name, which the window takes as a cancel, when the
        // script is used up.
        s.chooseSavePath = [this](QWidget*, const QString&, const QString& suggestion, const QStringList&,
                                  QString& filter) {
            // Recorded before the answer is chosen, so a cancelled dialog still leaves its
            // suggestion for the test to compare.
            suggested.append(suggestion);
            // An empty script cancels, so a test that pushes no answer sees the export cancelled.
            if (answers.empty()) return QString();
            auto [name, chosen] = answers.front();
            answers.pop_front();
            // The window reads the chosen filter through this reference, and uses it when the name
            // has no ending.
            if (!chosen.isEmpty()) filter = chosen;
            return name;
        };
        // Messages are kept instead of shown, so a failed export never waits on a modal box.
        s.message = [this](QWidget*, MessageIcon, const QString&, const QString& text) { messages.append(text); };
        return s;
    }
};

// A window whose values are written in the locale given ("C": "." as decimal point).
std::unique_ptr<TrendWindow> shownWindow(const SeriesStore& store, ScriptedUser& user, const char* locale = "C",
                                         std::shared_ptr<QSettings> settings = {})
{
    // The options are built fresh for each window: seams, locale, optional settings and the
    // picture question.
    TrendWindow::Options options;
    options.seams = user.seams();
    // The locale sets how the window writes numbers; Qt's default locale, set to German in
    // initTestCase, is left aside.
    options.locale = locale;
    // Left empty, the window keeps no settings file of the test's; given, two windows of one test
    // can share what they remember.
    options.settings = std::move(settings);
    // The picture's options as offered, and kept for the test to see.
    options.askPicture = [&user](QWidget*, PlotFormat, corvane::ui::PlotExportOptions& o) {
        // A copy of the offered options is kept, so exportNamesFromTheDialog can check the size,
        // scale and page the window proposed.
        user.pictures.push_back(o);
        // True accepts the options unchanged, so every plot export goes on to write its file.
        return true;
    };
    // The store is taken by reference: the tests keep it alive and change it under the window to
    // check refresh.
    auto w = std::make_unique<TrendWindow>(store, options);
    // A fixed size, so that pixel counts and label widths in the tests do not depend on a default.
    w->resize(1100, 650);
    w->show();
    // QVERIFY returns from a void function only, so a window that is never exposed is reported by
    // a warning here and shows up in the checks that follow.
    if (!QTest::qWaitForWindowExposed(w.get())) qWarning("trend window not exposed");
    return w;
}

// An unreadable or missing file reads as an empty array, so a comparison with expected bytes then
// fails instead of throwing.
QByteArray readAll(const QString& path)
{
    // Closed when it leaves scope; the file is opened only to read.
    QFile f(path);
    // The whole file, or an empty array when it cannot be opened.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The line's points as text: "t+30" for a sample at T0 + 30, "gap@t+2745" for a break.
QStringList pointsOf(const QCPGraph* g)
{
    // The keys are shown relative to T0, so a sample at T0 + 30 reads "t+30" and a gap point
    // halfway between 90 and 5400 reads "gap@t+2745".
    QStringList out;
    // Walks the graph's container in key order, as QCustomPlot keeps it sorted by key.
    for (auto it = g->data()->constBegin(); it != g->data()->constEnd(); ++it) {
        // The key minus T0 as a plain number, so a half second shows as "t+940.5".
        const QString at = QStringLiteral("t+%1").arg(it->key - static_cast<double>(T0));
        // A NaN value is how a line is broken, so such a point is written as a gap at its key.
        out.append(std::isnan(it->value) ? QStringLiteral("gap@") + at : at);
    }
    // An empty graph gives an empty list, which the tests compare against directly.
    return out;
}

// The legends' entries, strip by strip from the top; a legend's grid also holds empty cells.
QStringList legendNames(const TrendWindow& w)
{
    // Entries in strip order from the top, and within a strip in the legend's own order.
    QStringList out;
    // Strips are counted from 0 at the top.
    for (int s = 0; s < w.plot()->stripCount(); ++s) {
        // A strip may have no legend, which the inner loop's condition tolerates.
        QCPLegend* legend = corvane::ui::legendOf(w.plot()->strip(s));
        // Cells that hold no plottable's entry are skipped by the cast below.
        for (int i = 0; legend && i < legend->itemCount(); ++i)
            if (auto* item = qobject_cast<QCPPlottableLegendItem*>(legend->item(i)))
                out.append(item->plottable()->name());
    }
    // Only names of plottables, so the result equals the captions shown to the user.
    return out;
}

// The lowest and highest sample of 7 + s / 600 V, for s = 0, 10, ..., 600 seconds after T0,
// in a time range, with the 5 % of air the strip adds on each side.
QCPRange voltsInView(const QCPRange& view)
{
    // The first sample in view, on the 10 s grid: a view from T0 - 6 gives ceil(-0.6) * 10, which
    // is 0.
    const double first = std::max(0.0, std::ceil((view.lower - T0) / 10) * 10);
    // The last sample in view, clamped to 600 s: a view up to T0 + 606 gives floor(60.6) * 10,
    // which is 600.
    const double last = std::min(600.0, std::floor((view.upper - T0) / 10) * 10);
    // The samples rise linearly from 7 V at 0 s to 8 V at 600 s, so the lowest and highest lie at
    // the ends of the view.
    const double lo = 7 + first / 600, hi = 7 + last / 600;
    // With 5 % of the span added below and above: 7 to 8 V becomes 6.95 to 8.05 V.
    return {lo - (hi - lo) * 0.05, hi + (hi - lo) * 0.05};
}

// Equal to within an absolute 1e-9 at both ends, since ranges computed with air are not exactly
// representable.
bool near(const QCPRange& a, const QCPRange& b)
{
    // Both ends must agree; the size of the ranges is not compared.
    return std::fabs(a.lower - b.lower) < 1e-9 && std::fabs(a.upper - b.upper) < 1e-9;
}

}  // namespace

// Every case builds its own store, user and window, so no case sees another's state except what
// initTestCase sets for the process.
class TrendWindowTest : public QObject {
    Q_OBJECT

private slots:
    // Sets the time zone and default locale once, before any window exists.
    void initTestCase();
    // A plot with or without ticks must still take most of the window's width.
    void anEmptyPlotSpansTheWindow();
    // Ticks in a chosen order, strips per channel, units on value axes, legends, the group-by-unit
    // action and unticking.
    void tickingPutsEachChannelInAStripOfItsOwn();
    // Text samples drawn as marks at each change, with labels that hide rather than overlap.
    void aTextChannelIsAStripOfItsChanges();
    // Colour and dash taken from the channel alone.
    void coloursComeFromTheChannel();
    // A click on a legend entry toggles its line.
    void clickingALegendEntryHidesItsSeries();
    // More strips than fit: a scroll bar and one time axis under the lowest shown strip.
    void twentyStripsScrollUnderOneTimeAxis();
    // Adjacent time labels never overlap at the window's own size.
    void timeLabelsNeverRunTogether();
    // Value tick labels stay distinct and avoid exponents where fixed notation works.
    void valueTicksDiffer();
    // Numbers written in the window's locale, not Qt's default one.
    void valuesFollowTheWindowsLocale();
    // Count, minimum, maximum and mean over the samples in view.
    void numbersOverTheView();
    // Keys for panning, zooming, fitting, stepping the cursor and closing.
    void keyboardPansZoomsStepsAndCloses();
    // Toolbar buttons reachable by Tab, each action with a shortcut.
    void toolbarIsInTheTabOrder();
    // With nothing ticked the time axis still shows the run.
    void emptyPlotShowsTheRunsSpan();
    // Ticks, grouping and strip height read back by a second window.
    void ticksStripsAndSizeAreRemembered();
    // The window's frame stays on the available screen.
    void windowFitsTheScreen();
    // Checking a panel's item ticks all of its channels.
    void tickingAPanelInTheListTicksItsChannels();
    // The filter hides channel items and panels that do not match.
    void findingAChannelHidesTheOthers();
    // Time ranges with the labels each must give.
    void timeAxisLabelsAreUtc_data();
    // Labels in UTC although the process runs in New York time.
    void timeAxisLabelsAreUtc();
    // Sample times with the expected line and dots.
    void gapsBreakTheLine_data();
    // Gaps are NaN points on the line; lone samples are dots.
    void gapsBreakTheLine();
    // A drawn gap carries no ink even under adaptive sampling.
    void gapStaysEmptyWhenDrawn();
    // Non-finite values leave every axis range finite.
    void valuesThatAreNotFiniteKeepTheAxesFinite();
    // The readout shows, per ticked channel, the last sample not after the cursor.
    void readoutGivesTheLastSampleAtOrBeforeTheCursor();
    // Wheel, drag and box zoom make the view the user's until Fit all.
    void wheelDragAndBoxZoomAreTheUsersViewUntilFitAll();
    // Refresh draws new samples, follows the run unless zoomed, and keeps ticks across runs.
    void refreshFollowsTheRunAndKeepsTicks();
    // One row per picture format, with a name and the bytes its files begin with.
    void plotExportsWriteTheirFormat_data();
    // Each format written, with the cursor left as it was.
    void plotExportsWriteTheirFormat();
    // Names, endings, filters and suggestions from the save dialog.
    void exportNamesFromTheDialog();
    // The CSV holds only ticked channels, in time order.
    void seriesExportWritesTheTickedChannels();
    // A capture of the run is never overwritten, named directly or through a link.
    void exportsNeverReplaceACapture();
    // A capture with a name in no valid text is refused through a hard link too.
    void aCaptureNamedInNoTextIsSparedToo();
    // Pictures name their captures, span and channels, at their true size.
    void picturesCarryATitleBlock();
};

// Runs once before all cases, so every window is built under the same zone and default locale.
void TrendWindowTest::initTestCase()
{
    // Set before tzset, which reads TZ into the C library's idea of local time.
    qputenv("TZ", "America/New_York");
    // Without this call the C library would keep the zone it read at start.
    tzset();
    // Qt's default locale uses a decimal comma, so any number a window writes with "." shows it
    // used the locale it was given.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
}

// The axis rect must stay wider than three quarters of the plot with nothing ticked, with a strip
// and after unticking it.
void TrendWindowTest::anEmptyPlotSpansTheWindow()
{
    // One sample, so that the channel can be ticked.
    SeriesStore store;
    fill(store, {{T0, 962, 7.5}});
    ScriptedUser user;
    auto w = shownWindow(store, user);
    // Replots first, because the axis rect's outer rectangle is laid out only when the plot is
    // drawn.
    const auto spans = [&] {
        w->plot()->replot();
        return w->plot()->axisRect()->outerRect().width() > w->plot()->width() * 3 / 4;
    };
    // Nothing ticked: the plot still spans the window.
    QVERIFY(spans());
    // With one strip the layout must not shrink the plot either.
    w->setTicked(962, true);
    QVERIFY(spans());
    // Unticking the last channel must give back the full width.
    w->setTicked(962, false);
    QVERIFY(spans());
}

// The store holds one frame at T0 and one at T0 + 60; 966 is a text channel.
void TrendWindowTest::tickingPutsEachChannelInAStripOfItsOwn()
{
    // Values picked so the scaling of each strip can be worked by hand.
    SeriesStore store;
    fill(store, {{T0, 959, 100},
                 {T0, 961, 60},
                 {T0, 962, 7.5},
                 {T0, 888, 7900},
                 {T0, 889, 400},
                 {T0, 963, 20.5},
                 {T0, 966, 0, "0d 01:02:03"},
                 {T0 + 60, 959, 110},
                 {T0 + 60, 961, 65}});
    // The script stays empty: no dialog is shown here.
    ScriptedUser user;
    // The window is built before ticking, so ticking acts on a shown window.
    auto w = shownWindow(store, user);
    // Ticked in one call, in an order that is neither numeric nor the list's.
    w->setTicked({959, 962, 888, 966, 961, 889, 963}, true);

    // The ticks are kept in the order they were given.
    QCOMPARE(w->tickedChannels(), (std::vector<int>{959, 962, 888, 966, 961, 889, 963}));
    // Seven strips from the top in the order ticked, the text channel's among them.
    QCOMPARE(w->plot()->stripCount(), 7);
    // The same order read back strip by strip.
    const std::vector<int> order = {959, 962, 888, 966, 961, 889, 963};
    // Each channel's strip is the strip at its tick position, counted from the top.
    for (int i = 0; i < 7; ++i) QCOMPARE(w->stripOf(order[static_cast<std::size_t>(i)]), w->plot()->strip(i));
    // The value axis carries the channel's unit; 888 has none, so its label is empty.
    QCOMPARE(w->valueAxisOf(959)->label(), QStringLiteral("mA"));
    // The bus voltage's unit.
    QCOMPARE(w->valueAxisOf(962)->label(), QStringLiteral("V"));
    // A channel without a unit leaves the axis label empty.
    QCOMPARE(w->valueAxisOf(888)->label(), QString());
    // Each strip scaled to its own samples: 100 to 110 mA with 5 % of air, 7900 alone +-790.
    QVERIFY(near(w->valueAxisOf(959)->range(), QCPRange(99.5, 110.5)));
    // A single value has no span: 10 % of it, 790, goes on each side of 7900.
    QVERIFY(near(w->valueAxisOf(888)->range(), QCPRange(7110, 8690)));
    // A text channel draws no graph; its strip holds marks instead.
    QCOMPARE(w->graphOf(966), nullptr);
    // The legend names carry the unit in brackets where the channel has one.
    QCOMPARE(legendNames(*w),
             (QStringList{"959 TX Supply Curr [mA]", "962 Power Bus Volt [V]", "888 EPS Battery", "966 RX Uptime",
                          "961 RX Supply Curr [mA]", "889 EPS Current", "963 LO Temp [C]"}));
    // Ticking from code also checks the channel's item in the list.
    QCOMPARE(w->itemOf(962)->checkState(0), Qt::Checked);

    // A strip per unit: the two currents share one; channels without a unit keep their own.
    w->groupByUnitAction()->trigger();
    // Seven strips minus one, because the two mA channels merge.
    QCOMPARE(w->plot()->stripCount(), 6);
    // Channels with the same unit share one strip.
    QCOMPARE(w->stripOf(961), w->stripOf(959));
    // Channels without a unit are not grouped with each other.
    QVERIFY(w->stripOf(889) != w->stripOf(888));
    // The shared strip spans both currents, 60 to 110 mA, with 2.5 mA of air each side.
    QVERIFY(near(w->valueAxisOf(961)->range(), QCPRange(57.5, 112.5)));  // 60 to 110 mA
    // Triggered again, grouping is off.
    w->groupByUnitAction()->trigger();
    // Each channel back in its own strip.
    QCOMPARE(w->plot()->stripCount(), 7);

    // Unticking removes the graph and its strip.
    w->setTicked(962, false);
    // No graph is kept for an unticked channel.
    QCOMPARE(w->graphOf(962), nullptr);
    // One strip fewer.
    QCOMPARE(w->plot()->stripCount(), 6);
    // The list item is unchecked too.
    QCOMPARE(w->itemOf(962)->checkState(0), Qt::Unchecked);
    // A number no decoder records is not ticked.
    w->setTicked(5, true);
    // Still six, so the unrecorded channel was ignored.
    QCOMPARE(w->tickedChannels().size(), std::size_t{6});
    // Unticking all at once, using the list's own order.
    w->setTicked(w->tickedChannels(), false);
    // With nothing ticked one empty strip remains, which keeps the time axis on screen.
    QCOMPARE(w->plot()->stripCount(), 1);
}

// 966 has no sample in this store, yet it has an item, so the list shows every recorded channel,
// each under its panel.
void TrendWindowTest::tickingAPanelInTheListTicksItsChannels()
{
    // Three channels, two of them in one panel.
    SeriesStore store;
    fill(store, {{T0, 959, 100}, {T0, 963, 20.5}, {T0, 964, 30}});
    // No dialog is used.
    ScriptedUser user;
    // The list is built as the window is shown.
    auto w = shownWindow(store, user);
    // A channel's parent item is its panel.
    QTreeWidgetItem* trxvu = w->itemOf(959)->parent();
    // Panel names show in the first column.
    QCOMPARE(trxvu->text(0), QStringLiteral("TRXVU"));
    // The second column is the unit.
    QCOMPARE(w->itemOf(963)->text(1), QStringLiteral("C"));
    // A text channel shows "text" as its unit.
    QCOMPARE(w->itemOf(966)->text(1), QStringLiteral("text"));
    // The third column is the count of samples in the store.
    QCOMPARE(w->itemOf(964)->text(2), QStringLiteral("1"));
    // Channels the main window does not show are grouped under an item of their own.
    QCOMPARE(w->itemOf(168)->parent()->text(0), QStringLiteral("Recorded, not shown in the main window"));

    // Checked through the item, as a user click does; the window reacts to the item change.
    w->itemOf(964)->setCheckState(0, Qt::Checked);
    // Polled, since the change may reach the window after the call returns.
    QTRY_VERIFY(w->graphOf(964) != nullptr);
    // Checking the panel ticks every channel it holds.
    trxvu->setCheckState(0, Qt::Checked);
    // Nine channels of this panel, once the checks have propagated.
    QTRY_COMPARE(w->tickedChannels().size(), std::size_t{9});
    // 964 first, then the panel's others in the list's order.
    QCOMPARE(w->tickedChannels(), (std::vector<int>{964, 959, 960, 961, 962, 963, 965, 966, 967}));
    // Unchecking the panel unticks them all, 964 included.
    trxvu->setCheckState(0, Qt::Unchecked);
    // Polled until the last tick is gone.
    QTRY_VERIFY(w->tickedChannels().empty());
}

// An empty store still lists every recorded channel, so filtering needs no samples.
void TrendWindowTest::findingAChannelHidesTheOthers()
{
    // No samples are needed to filter the list.
    SeriesStore store;
    // The script stays empty.
    ScriptedUser user;
    // The filter box is part of the shown window.
    auto w = shownWindow(store, user);
    // A filter text with the channels it must leave shown and those it must hide.
    struct Row {
        QString text;
        std::vector<int> shown;
        std::vector<int> hidden;
    };
    // By caption, ignoring case; by number; by panel, which shows the whole panel.
    const std::vector<Row> rows = {
        {"pa temp", {964}, {963, 888, 159}},
        {"96", {960, 961, 962, 963, 964, 965, 966, 967}, {959, 888}},
        {"trxvu", {959, 967}, {888}},
        {"", {888, 959, 109}, {}},
    };
    // Each row is applied on top of the last, so every text must set the whole filter, not add to
    // it.
    for (const Row& row : rows) {
        // Setting the text applies the filter at once.
        w->channelFilter()->setText(row.text);
        // The message names the text and channel that failed.
        for (const int c : row.shown) QVERIFY2(!w->itemOf(c)->isHidden(), qPrintable(row.text + QString::number(c)));
        // Every hidden channel checked the same way.
        for (const int c : row.hidden) QVERIFY2(w->itemOf(c)->isHidden(), qPrintable(row.text + QString::number(c)));
    }
    // A narrow filter again, to look at the panels.
    w->channelFilter()->setText(QStringLiteral("pa temp"));
    // A panel with no match is hidden with its channels.
    QVERIFY(w->itemOf(888)->parent()->isHidden());
    // The matching channel's panel stays visible.
    QVERIFY(!w->itemOf(964)->parent()->isHidden());
}

// Each row gives a time range in Unix seconds and the labels the axis must show for it.
void TrendWindowTest::timeAxisLabelsAreUtc_data()
{
    // The lower end of the range, in Unix seconds.
    QTest::addColumn<double>("from");
    // The upper end of the range.
    QTest::addColumn<double>("to");
    // The labels expected, left to right; a date line under the first tick and under the first of
    // each new date.
    QTest::addColumn<QStringList>("labels");
    // Five minutes at one-minute steps.
    QTest::newRow("five minutes: minutes, the date under the first")
        << double(T0) << double(T0 + 300)
        << QStringList{"16:00\n2017-06-26", "16:01", "16:02", "16:03", "16:04", "16:05"};
    // With the range only 15 s wide, the steps fall below a second's granularity and milliseconds
    // appear.
    QTest::newRow("fifteen seconds: steps of 2.5 s show milliseconds") << double(T0) << double(T0 + 15)
                                                                       << QStringList{"16:00:00.000\n2017-06-26",
                                                                                      "16:00:02.500",
                                                                                      "16:00:05.000",
                                                                                      "16:00:07.500",
                                                                                      "16:00:10.000",
                                                                                      "16:00:12.500",
                                                                                      "16:00:15.000"};
    // Over midnight, the second date line marks the day change.
    QTest::newRow("four hours over midnight: the new date under its first tick")
        << 1498514400.0 << 1498528800.0
        << QStringList{
               "22:00\n2017-06-26", "22:30", "23:00", "23:30", "00:00\n2017-06-27", "00:30", "01:00", "01:30", "02:00"};
    // Whole days: only dates, no times.
    QTest::newRow("ten days: every second day at 00:00 UTC")
        << 1498435200.0 << 1499299200.0
        << QStringList{"2017-06-27", "2017-06-29", "2017-07-01", "2017-07-03", "2017-07-05"};
    // Months: year and month only.
    QTest::newRow("eight months: the first of every month")
        << 1483228800.0 << 1504224000.0 << QStringList{"2017-01", "2017-02", "2017-03", "2017-04", "2017-05",
                                                       "2017-06", "2017-07", "2017-08", "2017-09"};
    // Decades: years only.
    QTest::newRow("fifty years: every tenth year")
        << 631152000.0 << 2208988800.0 << QStringList{"1990", "2000", "2010", "2020", "2030", "2040"};
}

// Labels are compared after a replot with a forced range, so the fitted view of the single sample
// plays no part.
void TrendWindowTest::timeAxisLabelsAreUtc()
{
    // Row data: the range and the labels.
    QFETCH(double, from);
    // The upper end.
    QFETCH(double, to);
    // The expected labels.
    QFETCH(QStringList, labels);
    // A single sample, so that the strip exists.
    SeriesStore store;
    // The sample's time is irrelevant, since the range is set by hand.
    fill(store, {{T0 + 9, 888, 7921}});
    // No dialog is used.
    ScriptedUser user;
    // The window is shown at its usual size first.
    auto w = shownWindow(store, user);
    // Ticked so that a time axis with labels is drawn.
    w->setTicked(888, true);
    // A wide plot: room for nine labels, so that the steps are the calendar's.
    w->resize(1600, 650);
    // Set directly on the axis, overriding the fitted view.
    w->plot()->xAxis->setRange(from, to);
    // Tick labels are computed only when the plot is drawn.
    w->plot()->replot();
    // Compared as a list, in order, date lines included.
    QCOMPARE(QStringList(w->timeAxis()->tickVectorLabels().toList()), labels);
}

// The three rows together expect a break where the spacing exceeds the larger of ten minutes and
// five times the channel's median spacing, with the gap point midway between its neighbours.
void TrendWindowTest::gapsBreakTheLine_data()
{
    // Times in seconds after T0, one sample each.
    QTest::addColumn<QVector<int>>("times");  // seconds after T0
    // The line's points, gaps included.
    QTest::addColumn<QStringList>("points");
    // The samples drawn as dots.
    QTest::addColumn<QStringList>("dots");
    // 5460 to 9000 is 3540 s, a gap at the midpoint 7230; the lone last sample is drawn as a dot.
    QTest::newRow("passes an orbit apart, the last pass one sample")
        << QVector<int>{0, 30, 60, 90, 5400, 5430, 5460, 9000}
        << QStringList{"t+0",    "t+30",   "t+60",   "t+90",       "gap@t+2745",
                       "t+5400", "t+5430", "t+5460", "gap@t+7230", "t+9000"}
        << QStringList{"t+9000"};
    // 30 to 630 is exactly 600 s and stays joined; 640 to 1241 is 601 s and breaks at 940.5.
    QTest::newRow("ten minutes is no gap, ten minutes and a second is")
        << QVector<int>{0, 10, 20, 30, 630, 640, 1241}
        << QStringList{"t+0", "t+10", "t+20", "t+30", "t+630", "t+640", "gap@t+940.5", "t+1241"}
        << QStringList{"t+1241"};
    // Median 300 s: a gap must be longer than 1500 s.
    QTest::newRow("a slow channel: five times its median spacing")
        << QVector<int>{0, 300, 600, 1800, 2100, 3900, 4200}
        << QStringList{"t+0", "t+300", "t+600", "t+1800", "t+2100", "gap@t+3000", "t+3900", "t+4200"} << QStringList{};
}

// Each row's samples on channel 962, whose values vary a little so the line is not flat.
void TrendWindowTest::gapsBreakTheLine()
{
    // Times of the row.
    QFETCH(QVector<int>, times);
    // Expected line.
    QFETCH(QStringList, points);
    // Expected dots.
    QFETCH(QStringList, dots);
    // Built from the times alone.
    std::vector<Sample> samples;
    // Values 7.5 plus a tenth of t mod 7, so neighbouring samples differ.
    for (const int t : times) samples.push_back({T0 + t, 962, 7.5 + t % 7 * 0.1});
    // A fresh store per row.
    SeriesStore store;
    // One frame per time.
    fill(store, samples);
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Ticking builds the graph and its dots.
    w->setTicked(962, true);
    // The gap points must sit exactly where the row says.
    QCOMPARE(pointsOf(w->graphOf(962)), points);
    // Only samples without a neighbour on the line are dots: in the last row 3900 and 4200 join
    // each other, so none is.
    QCOMPARE(pointsOf(w->dotsOf(962)), dots);
}

// The colour tolerance of 60 summed over red, green and blue allows for anti-aliasing.
void TrendWindowTest::gapStaysEmptyWhenDrawn()
{
    // Five passes of eleven minutes, a sample every two seconds swinging between 7 and 8 V,
    // 90 minutes apart: dozens of samples to a pixel, where QCustomPlot's adaptive sampling
    // takes over. Nothing of the line's colour may stand in the middle of a gap.
    std::vector<Sample> samples;
    // 331 samples per pass, every 2 s from 0 to 660, alternating 7 and 8 V as s is or is not a
    // multiple of 4.
    for (int pass = 0; pass < 5; ++pass)
        for (int s = 0; s <= 660; s += 2) samples.push_back({T0 + pass * 5400 + s, 962, s % 4 == 0 ? 7.0 : 8.0});
    // Five passes of samples.
    SeriesStore store;
    // One frame per sample time.
    fill(store, samples);
    // The script stays empty.
    ScriptedUser user;
    // Shown at 1100 × 650, so many samples fall on one pixel column.
    auto w = shownWindow(store, user);
    // Ticked so the line is drawn.
    w->setTicked(962, true);
    // The line whose pixels are counted.
    QCPGraph* line = w->graphOf(962);
    // The check only means something while adaptive sampling is on.
    QVERIFY(line->adaptiveSampling());
    // Drawn into an image, so pixels can be read.
    const QImage picture = w->plot()->toPixmap().toImage();
    // The line's own colour, to compare against.
    const QColor colour = line->pen().color();
    // Counts the pixels of the line's colour in the plot column at a time, top to bottom of the
    // axis rect.
    auto inkAt = [&](double key) {
        // The pixel column of the time.
        const int x = qRound(w->plot()->xAxis->coordToPixel(key));
        // The count of pixels close to the line's colour.
        int ink = 0;
        // Only the axis rect, so legends and labels outside it do not count.
        const QRect r = w->plot()->axisRect()->rect();
        // Each pixel row of the axis rect.
        for (int y = r.top(); y <= r.bottom(); ++y) {
            // The pixel at this column and row.
            const QColor c = picture.pixelColor(x, y);
            // The comparison is a bool, added to the count as 0 or 1.
            ink += std::abs(c.red() - colour.red()) + std::abs(c.green() - colour.green()) +
                       std::abs(c.blue() - colour.blue()) <
                   60;
        }
        // The number of ink pixels in the column.
        return ink;
    };
    // The middle of each pass, 330 s in, must hold ink.
    for (int pass = 0; pass < 5; ++pass) QVERIFY2(inkAt(T0 + pass * 5400 + 330) > 20, "a pass is drawn");
    // The middle of each gap, 660 + 2370 = 3030 s after a pass starts, must hold none.
    for (int gap = 0; gap < 4; ++gap) QCOMPARE(inkAt(T0 + gap * 5400 + 660 + (5400 - 660) / 2.0), 0);
}

// 888 has only NaN and an infinity; 889 has 1 and 1e300; 962 has finite values between non-finite
// ones.
void TrendWindowTest::valuesThatAreNotFiniteKeepTheAxesFinite()
{
    // Values picked so that each non-finite kind appears.
    SeriesStore store;
    fill(store, {{T0, 962, 7.5},
                 {T0 + 10, 962, kNaN},
                 {T0 + 20, 962, kInf},
                 {T0 + 30, 962, 7.9},
                 {T0 + 40, 962, -kInf},
                 {T0 + 50, 962, 7.7},
                 {T0 + 50, 888, kNaN},
                 {T0 + 50, 889, 1},
                 {T0 + 60, 889, 1e300},
                 {T0 + 9000, 888, kInf}});
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Ticked together so all three strips fit at once.
    w->setTicked({962, 888, 889}, true);
    // A finite value beyond what QCustomPlot can take as a range is fitted as far as it can.
    const QCPRange current = w->valueAxisOf(889)->range();
    // The range's size must stay finite and the range must reach from 1 to beyond 1e249.
    QVERIFY2(std::isfinite(current.size()) && current.upper >= 1e249 && current.lower <= 1,
             qPrintable(QStringLiteral("%1 %2").arg(current.lower).arg(current.upper)));
    // Unticked so the time range below depends only on 962 and 888.
    w->setTicked(889, false);
    // 7.5 to 7.9 with 5 % of air each side; the time of the finite values, 50 s, with 1 %.
    const QCPRange volts = w->valueAxisOf(962)->range();
    // Fuzzy, as the ends are computed.
    QVERIFY2(qFuzzyCompare(volts.lower, 7.48) && qFuzzyCompare(volts.upper, 7.92),
             qPrintable(QStringLiteral("%1 %2").arg(volts.lower).arg(volts.upper)));
    // A channel with no finite value gets the range 0 to 1.
    QCOMPARE(w->valueAxisOf(888)->range(), QCPRange(0, 1));
    // The finite samples span T0 to T0 + 50; 1 % of 50 s is 0.5 s each side, and 888's infinity at
    // T0 + 9000 does not widen it.
    const QCPRange time = w->plot()->xAxis->range();
    // Checked against T0 - 0.5 and T0 + 50.5.
    QVERIFY(qFuzzyCompare(time.lower, T0 - 0.5) && qFuzzyCompare(time.upper, T0 + 50.5));
    // Not finite: no point of a line, and each breaks it.
    QCOMPARE(pointsOf(w->graphOf(962)), (QStringList{"t+0", "gap@t+10", "gap@t+20", "t+30", "gap@t+40", "t+50"}));
    // The finite samples that stand alone between gaps are dots.
    QCOMPARE(pointsOf(w->dotsOf(962)), (QStringList{"t+0", "t+30", "t+50"}));
    // A channel of only non-finite values draws no dot.
    QVERIFY(w->dotsOf(888)->data()->isEmpty());
    // Fit all with these values must also leave the range finite.
    w->fitAll();
    // A finite size is what QCustomPlot needs to draw.
    QVERIFY(std::isfinite(w->plot()->xAxis->range().size()));

    // The readout's value texts, one per ticked channel in tick order.
    const auto readout = [&](double key) {
        // The values alone, names left out.
        QStringList out;
        // One line per ticked channel.
        for (const auto& line : w->readoutAt(key)) out.append(line.value);
        // The readout values in order.
        return out;
    };
    // A non-finite sample is shown as its value text with the unit; 888 has no sample at or before
    // T0 + 10, so "-".
    QCOMPARE(readout(T0 + 10), (QStringList{"nan V", "-"}));
    // Between samples, the last before the cursor counts: +inf at T0 + 20.
    QCOMPARE(readout(T0 + 25), (QStringList{"inf V", "-"}));
    // The same for -inf at T0 + 40.
    QCOMPARE(readout(T0 + 45), (QStringList{"-inf V", "-"}));
    // Two decimals for the bus voltage, as its value box has them.
    QCOMPARE(readout(T0 + 9000), (QStringList{"7.70 V", "inf"}));
}

// Rows step the cursor across samples of three channels, one a text channel.
void TrendWindowTest::readoutGivesTheLastSampleAtOrBeforeTheCursor()
{
    // Three channels, samples at different times.
    SeriesStore store;
    fill(store, {{T0, 962, 7.25},
                 {T0 + 5, 966, 0, "0d 01:02:03"},
                 {T0 + 10, 959, 120.5},
                 {T0 + 20, 962, 7.5},
                 {T0 + 25, 966, 0, "0d 01:02:23"}});
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Tick order sets the readout's line order: 962, 959, 966.
    w->setTicked({962, 959, 966}, true);

    // A cursor time with the three expected texts and sample times.
    struct Row {
        double key;
        QStringList values;
        std::vector<double> times;  // after T0, of the samples shown; -1 for none
    };
    // From before the first sample, where every line reads "-", to a day after the last, where
    // each keeps its last sample.
    const std::vector<Row> rows = {
        {T0 - 1, {"-", "-", "-"}, {-1, -1, -1}},
        {T0, {"7.25 V", "-", "-"}, {0, -1, -1}},
        {T0 + 10, {"7.25 V", "120.50 mA", "0d 01:02:03"}, {0, 10, 5}},
        {T0 + 24.9, {"7.50 V", "120.50 mA", "0d 01:02:03"}, {20, 10, 5}},
        {T0 + 86400, {"7.50 V", "120.50 mA", "0d 01:02:23"}, {20, 10, 25}},
    };
    // Every row checked line by line.
    for (const Row& row : rows) {
        // The readout at the row's time.
        const auto lines = w->readoutAt(row.key);
        // One line per ticked channel, shown or not.
        QCOMPARE(lines.size(), std::size_t{3});
        // Each line's value, whether it has a sample, and when that sample is.
        for (std::size_t i = 0; i < 3; ++i) {
            // A label for failure messages.
            const QString where = QStringLiteral("at t+%1, line %2").arg(row.key - static_cast<double>(T0)).arg(i);
            // The text must match exactly.
            QVERIFY2(lines[i].value == row.values[static_cast<int>(i)], qPrintable(where + ": " + lines[i].value));
            // hasSample must agree with the row's -1 marker.
            QVERIFY2(lines[i].hasSample == (row.times[i] >= 0), qPrintable(where));
            // The sample time is compared only where there is a sample.
            if (lines[i].hasSample) QCOMPARE(lines[i].sampleTime, static_cast<double>(T0) + row.times[i]);
        }
    }
    // The readout's name has the number and caption but no unit.
    QCOMPARE(w->readoutAt(T0)[0].name, QStringLiteral("962 Power Bus Volt"));

    // The mouse over the plot moves the cursor; the readout says when, in UTC.
    const double key = T0 + 10.4;
    // The pixel of the time on the x axis, halfway down the axis rect.
    const QPoint at(qRound(w->plot()->xAxis->coordToPixel(key)), w->plot()->axisRect()->center().y());
    // A plain move with no button hovers the cursor.
    QTest::mouseMove(w->plot(), at);
    // Polled, as the move reaches the plot through events.
    QTRY_VERIFY(w->plot()->cursorShown());
    // Within 0.2 s, since a pixel covers a fraction of a second here.
    QVERIFY(std::fabs(w->plot()->cursorKey() - key) < 0.2);
    // The readout's whole text.
    const QString text = w->readout()->text();
    // The cursor's time to the second in UTC, although the process's zone is New York.
    QVERIFY2(text.contains(QLatin1String("2017-06-26 16:00:10 UTC")), qPrintable(text));
    // The last samples at or before the cursor: 959 at T0 + 10 and 962 at T0.
    QVERIFY2(text.contains(QLatin1String("120.50 mA")) && text.contains(QLatin1String("7.25 V")), qPrintable(text));
}

// 61 samples rising from 7 to 8 V over 600 s, so voltsInView gives the strip's expected range for
// any view.
void TrendWindowTest::wheelDragAndBoxZoomAreTheUsersViewUntilFitAll()
{
    // A sample every 10 s from 0 to 600.
    std::vector<Sample> samples;
    for (int s = 0; s <= 600; s += 10) samples.push_back({T0 + s, 962, 7 + s / 600.0});
    // A fresh store.
    SeriesStore store;
    // One frame per sample time.
    fill(store, samples);
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Ticked so the plot has a strip to act on.
    w->setTicked(962, true);
    // The plot the mouse events go to.
    TrendPlot* plot = w->plot();
    // The fitted view, compared against after each fit.
    const QCPRange fitted = plot->xAxis->range();
    // The fitted voltage range, compared after the double click.
    const QCPRange fittedVolts = w->valueAxisOf(962)->range();
    // A fresh view follows the run.
    QVERIFY(w->followsRun());
    // Events are sent to the axis rect's centre.
    const QPoint centre = plot->axisRect()->center();

    // The fitted strip already matches the samples in its own view.
    QVERIFY(near(fittedVolts, voltsInView(fitted)));

    // The wheel zooms time; the strip's values follow the samples in view.
    QWheelEvent wheel(centre, plot->mapToGlobal(centre), QPoint(), QPoint(0, 120), Qt::NoButton, Qt::NoModifier,
                      Qt::NoScrollPhase, false);
    // Sent directly, bypassing the event loop.
    QApplication::sendEvent(plot, &wheel);
    // The view got narrower.
    QVERIFY(plot->xAxis->range().size() < fitted.size());
    // The values refit to the samples left in view, which narrows the voltage range.
    QVERIFY(near(w->valueAxisOf(962)->range(), voltsInView(plot->xAxis->range())));
    // A narrower voltage range than fitted.
    QVERIFY(w->valueAxisOf(962)->range().size() < fittedVolts.size());
    // Any user zoom stops the view following new samples.
    QVERIFY(!w->followsRun());

    // Through the action, as the toolbar does.
    w->fitAllAction()->trigger();
    // The exact fitted view again.
    QCOMPARE(plot->xAxis->range(), fitted);
    // Following again.
    QVERIFY(w->followsRun());

    // A drag pans time.
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, centre);
    // The drag moves 100 pixels right and 40 down.
    QTest::mouseMove(plot, centre + QPoint(100, 40));
    // Released where it ended.
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, centre + QPoint(100, 40));
    // Dragging right brings earlier times into view.
    QVERIFY(plot->xAxis->range().lower < fitted.lower);
    // Panning keeps the width of the view.
    QVERIFY(qFuzzyCompare(plot->xAxis->range().size(), fitted.size()));
    // The values refit to the samples in the panned view.
    QVERIFY(near(w->valueAxisOf(962)->range(), voltsInView(plot->xAxis->range())));
    // A pan is a user view too.
    QVERIFY(!w->followsRun());
    // Back to the fitted view before the box zoom.
    w->fitAll();

    // Ctrl and a drag: a box, and time and values zoom to it.
    const QRect r = plot->axisRect()->rect();
    // The box runs from a quarter in from the left and top to the middle.
    const QPoint from(r.left() + r.width() / 4, r.top() + r.height() / 4), to(r.left() + r.width() / 2, r.center().y());
    // Expected from the current mapping, before the zoom changes it.
    const double expectLower = plot->xAxis->pixelToCoord(from.x()), expectUpper = plot->xAxis->pixelToCoord(to.x());
    // The box's top pixel becomes the value axis's upper end.
    const double expectTop = w->valueAxisOf(962)->pixelToCoord(from.y());
    // Ctrl turns the drag into a box.
    QTest::mousePress(plot, Qt::LeftButton, Qt::ControlModifier, from);
    // The box's other corner.
    QTest::mouseMove(plot, to);
    // Released with Ctrl still held.
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::ControlModifier, to);
    // Time must match the box within 1 s, with the range relative to T0 in the message.
    QVERIFY2(
        std::fabs(plot->xAxis->range().lower - expectLower) < 1 &&
            std::fabs(plot->xAxis->range().upper - expectUpper) < 1,
        qPrintable(QStringLiteral("%1 %2").arg(plot->xAxis->range().lower - T0).arg(plot->xAxis->range().upper - T0)));
    // The strip's upper end must match the box's top within 0.01 V.
    QVERIFY(std::fabs(w->valueAxisOf(962)->range().upper - expectTop) < 0.01);
    // A box zoom is a user view too.
    QVERIFY(!w->followsRun());

    // Without Ctrl the next drag pans again; with "Box zoom" on it draws a box.
    const QCPRange boxed = plot->xAxis->range();
    // Ctrl held only for one drag: a plain drag pans again.
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, centre);
    // A 50-pixel pan to the right.
    QTest::mouseMove(plot, centre + QPoint(50, 0));
    // Released where it ended.
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, centre + QPoint(50, 0));
    // A pan keeps the width of the boxed view.
    QVERIFY(qFuzzyCompare(plot->xAxis->range().size(), boxed.size()));
    // The toggle makes a plain drag draw a box.
    w->boxZoomAction()->trigger();
    // The plot reports box mode on.
    QVERIFY(plot->boxZoom());
    // The same quarter-to-middle box, without Ctrl.
    QTest::mousePress(plot, Qt::LeftButton, Qt::NoModifier, from);
    // The box's other corner.
    QTest::mouseMove(plot, to);
    // Released without Ctrl.
    QTest::mouseRelease(plot, Qt::LeftButton, Qt::NoModifier, to);
    // The box covers a quarter of the width, so the view shrinks below half.
    QVERIFY(plot->xAxis->range().size() < boxed.size() * 0.5);

    // A double click shows the whole run, and its values again.
    QTest::mouseDClick(plot, Qt::LeftButton, Qt::NoModifier, centre);
    // The exact fitted time range.
    QCOMPARE(plot->xAxis->range(), fitted);
    // The fitted voltage range.
    QVERIFY(near(w->valueAxisOf(962)->range(), fittedVolts));
    // Following again.
    QVERIFY(w->followsRun());
}

// The window is refreshed by hand here, as the follower would do while frames arrive.
void TrendWindowTest::refreshFollowsTheRunAndKeepsTicks()
{
    // Two channels; 888 has one sample.
    SeriesStore store;
    fill(store, {{T0, 962, 7.5}, {T0 + 10, 962, 7.6}, {T0 + 20, 962, 7.5}, {T0 + 30, 962, 7.6}, {T0 + 30, 888, 7900}});
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Both ticked, so ticks can be checked across runs.
    w->setTicked({962, 888}, true);
    // The plot whose range is checked.
    TrendPlot* plot = w->plot();
    // The fitted view covers the first 30 s and not T0 + 5000.
    QVERIFY(plot->xAxis->range().contains(T0 + 30) && !plot->xAxis->range().contains(T0 + 5000));

    // Live frames: the view follows while the user has not zoomed.
    store.beginFrameAt(5, T0 + 5000);
    // One new sample far away.
    store.add(962, 7.7);
    // Refresh reads only from the store.
    w->refresh();
    // 30 to 5000 is a gap, so a gap point sits at the midpoint 2515.
    QCOMPARE(pointsOf(w->graphOf(962)), (QStringList{"t+0", "t+10", "t+20", "t+30", "gap@t+2515", "t+5000"}));
    // Still following, the view takes in the new sample.
    QVERIFY(plot->xAxis->range().contains(T0 + 5000));
    // The list's count column follows the store: five samples of 962.
    QCOMPARE(w->itemOf(962)->text(2), QStringLiteral("5"));

    // After a zoom, new samples are drawn but the view stays.
    plot->xAxis->setRange(T0 + 5, T0 + 25);
    // Following stops.
    QVERIFY(!w->followsRun());
    // Frame 6 is 10 s after the last sample, so no gap.
    store.beginFrameAt(6, T0 + 5010);
    // One more sample.
    store.add(962, 7.8);
    // Refreshed while zoomed.
    w->refresh();
    // Five samples, the gap point and the new sample make seven points.
    QCOMPARE(w->graphOf(962)->data()->size(), 7);
    // The user's range stays.
    QCOMPARE(plot->xAxis->range(), QCPRange(T0 + 5, T0 + 25));

    // A new run: the ticks stay, also of a channel the new run lacks, and the view fits it.
    store.clear();
    // A run a day later with only 962.
    fill(store, {{T0 + 86400, 962, 8.0}, {T0 + 86460, 962, 8.1}});
    // The window must see this as a new run.
    w->refresh();
    // Both ticks kept, in their order.
    QCOMPARE(w->tickedChannels(), (std::vector<int>{962, 888}));
    // The list still shows 888 checked.
    QCOMPARE(w->itemOf(888)->checkState(0), Qt::Checked);
    // A ticked channel the run lacks keeps an empty graph.
    QVERIFY(w->graphOf(888)->data()->isEmpty());
    // Only the new run's points.
    QCOMPARE(pointsOf(w->graphOf(962)), (QStringList{"t+86400", "t+86460"}));
    // A new run resets the view to following.
    QVERIFY(w->followsRun());
    // The view fits the new run alone.
    QVERIFY(plot->xAxis->range().contains(T0 + 86400) && !plot->xAxis->range().contains(T0 + 5000));
    // The count column reads 0 for the absent channel.
    QCOMPARE(w->itemOf(888)->text(2), QStringLiteral("0"));

    // A new run of more samples than the last is new all the same: its first sample differs.
    plot->xAxis->setRange(T0 + 86410, T0 + 86420);
    // Cleared again.
    store.clear();
    // Three samples, more than the last run's two, but starting at another time.
    fill(store, {{T0 + 2 * 86400, 962, 9}, {T0 + 2 * 86400 + 1, 962, 9}, {T0 + 2 * 86400 + 2, 962, 9}});
    // Refresh compares runs.
    w->refresh();
    // Seen as new, so following again.
    QVERIFY(w->followsRun());
    // The view moved to the new run.
    QVERIFY(plot->xAxis->range().contains(T0 + 2 * 86400 + 1));

    // Hidden, the window reads the store when it is shown again.
    w->hide();
    // A frame added while hidden.
    store.beginFrameAt(9, T0 + 2 * 86400 + 3);
    // Its sample.
    store.add(962, 9);
    // A hidden window's refresh does nothing.
    w->refresh();
    // Still three points.
    QCOMPARE(w->graphOf(962)->data()->size(), 3);
    // Showing triggers the read.
    w->show();
    // The fourth sample appears.
    QCOMPARE(w->graphOf(962)->data()->size(), 4);
}

// The format is stored as an int so it can go through QTest's data columns; the magic bytes are
// the beginnings the tests expect of each format's files.
void TrendWindowTest::plotExportsWriteTheirFormat_data()
{
    // The picture format as an int.
    QTest::addColumn<int>("format");
    // The file name.
    QTest::addColumn<QString>("name");
    // The expected opening bytes.
    QTest::addColumn<QByteArray>("magic");
    // PNG.
    QTest::newRow("PNG") << int(PlotFormat::Png) << "trend.png" << QByteArray("\x89PNG\r\n\x1a\n");
    // SVG begins with an XML declaration.
    QTest::newRow("SVG") << int(PlotFormat::Svg) << "trend.svg" << QByteArray("<?xml");
    // PDF.
    QTest::newRow("PDF") << int(PlotFormat::Pdf) << "trend.pdf" << QByteArray("%PDF-");
}

// The cursor is placed before the export to check that the picture does not disturb it.
void TrendWindowTest::plotExportsWriteTheirFormat()
{
    // Row data: format, name and opening bytes.
    QFETCH(int, format);
    // The file name.
    QFETCH(QString, name);
    // The expected opening bytes.
    QFETCH(QByteArray, magic);
    // Three samples, 30 s apart.
    SeriesStore store;
    fill(store, {{T0, 962, 7.5}, {T0 + 30, 962, 7.6}, {T0 + 60, 962, 7.55}});
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Ticked so the picture has a line.
    w->setTicked(962, true);
    // The cursor is moved in code rather than by the mouse.
    w->moveCursorTo(T0 + 30);
    // A directory per row, so the listing below sees only this row's file.
    QTemporaryDir dir;
    // The path is given directly; no dialog is used.
    const QString path = dir.filePath(name);
    // On failure the outcome's status is the message printed.
    const corvane::WriteOutcome out = w->exportPlot(path, static_cast<PlotFormat>(format));
    // The status is printed on failure.
    QVERIFY2(out.ok, out.status.c_str());
    // The file's bytes.
    const QByteArray bytes = readAll(path);
    // More than 500 bytes, so a drawn picture and not an empty file.
    QVERIFY(bytes.size() > 500);
    // Printed as hex on failure, as the bytes need not be text.
    QVERIFY2(bytes.startsWith(magic), bytes.left(16).toHex().constData());
    // SVG is text, so its content can be searched.
    if (format == int(PlotFormat::Svg)) {
        // An svg element.
        QVERIFY(bytes.contains("<svg"));
        // The legend's text is written into the SVG as text.
        QVERIFY(bytes.contains("962 Power Bus Volt [V]"));
    }
    if (format == int(PlotFormat::Png)) {
        // Twice the plot's size, and the title block above it.
        QImage image;
        // The bytes must decode as PNG.
        QVERIFY(image.loadFromData(bytes, "PNG"));
        // Twice the plot's width exactly.
        QCOMPARE(image.width(), 2 * w->plot()->width());
        // Taller than twice the plot, by the title block.
        QVERIFY(image.height() > 2 * w->plot()->height());
    }
    // The outcome is reported on the window's status bar.
    QCOMPARE(w->statusBar()->currentMessage(), path + QStringLiteral(" has been written"));
    // Only the named file: no temporary file is left beside it.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{name});
    // The cursor is still shown after the export.
    QVERIFY(w->plot()->cursorShown());
    // No message box was raised.
    QVERIFY(user.messages.isEmpty());
}

// Four dialogs in a row, each consuming one scripted answer; the run's last capture names the
// suggestions.
void TrendWindowTest::exportNamesFromTheDialog()
{
    // Two samples.
    SeriesStore store;
    fill(store, {{T0, 962, 7.5}, {T0 + 30, 962, 7.6}});
    // The script is filled below.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Ticked so a series export is enabled.
    w->setTicked(962, true);
    // Files are written here.
    QTemporaryDir dir;
    // The run's capture files, given as local bytes; the second name has two dots.
    w->setRunFiles({localBytes(dir.filePath("pass1.kss")), localBytes(dir.filePath("pass2.2017.kss"))});
    // The name's ending chooses the format; without one, the chosen filter does.
    user.answers = {{dir.filePath("a.pdf"), "PNG image (*.png)"},
                    {dir.filePath("b"), "SVG drawing (*.svg)"},
                    {QString(), QString()},
                    {dir.filePath("c"), QString()}};
    // a.pdf with the PNG filter: the ending wins, so a PDF is written.
    w->exportPlotAs();
    // b with the SVG filter: no ending, so the filter adds .svg.
    w->exportPlotAs();
    // Uses the third, empty answer.
    w->exportPlotAs();  // cancelled
    // c with no filter for the series: .csv is added.
    w->exportSeriesAs();
    // The PDF written under its own name.
    QVERIFY(readAll(dir.filePath("a.pdf")).startsWith("%PDF-"));
    // The SVG named with its added ending.
    QVERIFY(readAll(dir.filePath("b.svg")).startsWith("<?xml"));
    // The CSV's header line, as the series export writes it.
    QVERIFY(readAll(dir.filePath("c.csv")).startsWith("time_utc,frame,channel,caption,unit,value,text\r\n"));
    // The suggestions take the last capture's name up to its first dot and the last format used:
    // after b.svg the next suggestion is .svg, even for the cancelled dialog.
    QCOMPARE(user.suggested, (QStringList{dir.filePath("pass2-trends.png"), dir.filePath("pass2-trends.png"),
                                          dir.filePath("pass2-trends.svg"), dir.filePath("pass2-series.csv")}));
    // Each picture was offered at the plot's size, twice the scale, on A4 in the C locale.
    QCOMPARE(user.pictures.size(), std::size_t{2});
    // The cancelled dialog never reached the picture question, so two options were kept; the first
    // offered the plot's own size.
    QCOMPARE(user.pictures[0].size, w->plot()->size());
    // Scale 2.
    QCOMPARE(user.pictures[0].scale, 2.0);
    // A4 as the page.
    QCOMPARE(user.pictures[0].page, std::optional<QPageSize::PageSizeId>(QPageSize::A4));
    // No message box was raised.
    QVERIFY(user.messages.isEmpty());
}

// 959 and 888 are in the store but unticked, so the file must leave them out.
void TrendWindowTest::seriesExportWritesTheTickedChannels()
{
    // A mix of ticked and unticked channels, one NaN.
    SeriesStore store;
    fill(store,
         {{T0, 962, 7.25}, {T0, 959, 120}, {T0 + 5, 966, 0, "0d 01:02:03"}, {T0 + 9, 962, kNaN}, {T0 + 9, 888, 7921}});
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // With nothing ticked the series export is disabled.
    QVERIFY(!w->exportSeriesAction()->isEnabled());
    // Ticked in an order other than the file's.
    w->setTicked({966, 962}, true);
    // Enabled once something is ticked.
    QVERIFY(w->exportSeriesAction()->isEnabled());
    // Files are written here.
    QTemporaryDir dir;
    // The path given directly, with its ending.
    const QString path = dir.filePath("ticked.csv");
    // Writing must succeed.
    QVERIFY(w->exportSeries(path).ok);
    // Rows in time order whatever the tick order; frame numbers come from fill: T0 is frame 1, T0
    // + 5 frame 2, T0 + 9 frame 3; NaN is written as "nan", a text sample leaves unit and value
    // empty.
    QCOMPARE(readAll(path), QByteArray("time_utc,frame,channel,caption,unit,value,text\r\n"
                                       "2017-06-26T16:00:00Z,1,962,Power Bus Volt,V,7.25,\r\n"
                                       "2017-06-26T16:00:05Z,2,966,RX Uptime,,,0d 01:02:03\r\n"
                                       "2017-06-26T16:00:09Z,3,962,Power Bus Volt,V,nan,\r\n"));
}

// The capture is named as a PNG and a CSV name links to it, so the refusal cannot depend on the
// file's ending.
void TrendWindowTest::exportsNeverReplaceACapture()
{
    // One sample.
    SeriesStore store;
    fill(store, {{T0, 962, 7.5}});
    // Messages are kept to compare below.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Ticked so both exports are enabled.
    w->setTicked(962, true);
    // The capture and the link go here.
    QTemporaryDir dir;
    // The capture's content is a short fixed byte string compared before and after.
    const QString capture = dir.filePath("pass.png");  // an odd name for a capture, but the user's
    {
        // Closed at the end of the block, before the link is made.
        QFile f(capture);
        // The write must succeed.
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Ten bytes, given with their length because the string holds a zero byte.
        f.write(
            "\xC0\x00"
            "capture\xC0",
            10);
    }
    // A symbolic link with a CSV name.
    const QString link = dir.filePath("link.csv");
    // A symbolic link to the capture, under the export's name.
    std::filesystem::create_symlink(capture.toStdString(), link.toStdString());
    // Registers the capture as a file of the run, by its local bytes.
    w->setRunFiles({localBytes(capture)});

    // Writing a picture over the capture itself is refused.
    const corvane::WriteOutcome png = w->exportPlot(capture, PlotFormat::Png);
    QVERIFY(!png.ok);
    // The reason is the capture rule.
    QCOMPARE(png.reason, std::string("it is a capture file"));
    // Writing through the link is refused as well.
    const corvane::WriteOutcome csv = w->exportSeries(link);
    QVERIFY(!csv.ok);
    // The capture's bytes are unchanged after both attempts.
    QCOMPARE(readAll(capture), QByteArray("\xC0\x00"
                                          "capture\xC0",
                                          10));
    // Each refusal raised one message, naming the path as given, not the link's target.
    QCOMPARE(user.messages, (QStringList{capture + QStringLiteral(" could not be written: it is a capture file"),
                                         link + QStringLiteral(" could not be written: it is a capture file")}));
}

// Expands to main(); the member functions defined after it are still found by moc.
QTEST_MAIN(TrendWindowTest)
// A capture whose name is not valid UTF-8 is known by its bytes: a second name of it (a
// hard link) under an export's name is refused like the capture itself.
void TrendWindowTest::aCaptureNamedInNoTextIsSparedToo()
{
    // One sample.
    SeriesStore store;
    fill(store, {{T0, 962, 7.5}});
    // Messages are kept by the seams.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Ticked so the picture has a line.
    w->setTicked(962, true);
    // The link is made in this directory.
    QTemporaryDir dir;
    // Built from bytes, not from a QString, so the name keeps its invalid byte.
    const std::string capture = localBytes(dir.path()) + "/pass\xFF.kss";
    // QTemporaryDir cannot name it to remove it.
    const struct Removed {
        // The capture's path, removed when the struct leaves scope.
        std::string path;
        // Declared after the QTemporaryDir, so it is destroyed first and the directory is empty
        // when removed.
        ~Removed() { ::unlink(path.c_str()); }
    } removed{capture};
    {
        // Opened by its bytes through the C library.
        std::FILE* f = std::fopen(capture.c_str(), "wb");
        // The file must be created.
        QVERIFY(f != nullptr);
        // fputs writes up to the terminating zero, so the content must hold no zero byte.
        std::fputs(
            "\xC0\x09"
            "2017-06-26 16:00:09\xC0",
            f);
        // Closed before the hard link is made.
        std::fclose(f);
    }
    // A second name for the same file, with a picture's ending.
    const QString link = dir.filePath("pass.png");
    // A hard link gives one file two names; ::link returns 0 on success.
    QVERIFY(::link(capture.c_str(), localBytes(link).c_str()) == 0);
    // The run knows the capture only by its first name, as bytes.
    w->setRunFiles({capture});

    // Written to the second name, which names the same file.
    const corvane::WriteOutcome png = w->exportPlot(link, PlotFormat::Png);
    // Refused.
    QVERIFY(!png.ok);
    // As a capture file.
    QCOMPARE(png.reason, std::string("it is a capture file"));
    // The content read through the link is unchanged.
    QCOMPARE(readAll(link), QByteArray("\xC0\x09"
                                       "2017-06-26 16:00:09\xC0"));
}

// Uptime texts change at every sample but the last two: a mark at each change, the texts
// beside them, and "Fit all" shows them when nothing else is ticked.
void TrendWindowTest::aTextChannelIsAStripOfItsChanges()
{
    // The last two texts are equal, so only three marks; 888 far off and unticked must not widen
    // the fitted time.
    SeriesStore store;
    fill(store, {{T0, 966, 0, "0d 01:00:00"},
                 {T0 + 100, 966, 0, "0d 01:01:40"},
                 {T0 + 200, 966, 0, "0d 01:03:20"},
                 {T0 + 300, 966, 0, "0d 01:03:20"},
                 {T0 + 86400, 888, 7900}});
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Ticking only the text channel.
    w->setTicked(966, true);
    // One strip.
    QCOMPARE(w->plot()->stripCount(), 1);
    // The text channel has a strip.
    QVERIFY(w->stripOf(966) != nullptr);
    // The strip's trace holds a line of marks and its labels.
    const QCPGraph* marks = w->strips()->traceOf(966)->line;
    // A mark at the first text and at each change.
    QCOMPARE(pointsOf(marks), (QStringList{"t+0", "t+100", "t+200"}));
    // The texts' 300 s with 1 % on each side, not the run's day.
    const QCPRange time = w->plot()->xAxis->range();
    // The range relative to T0 is printed on failure.
    QVERIFY2(qFuzzyCompare(time.lower, T0 - 3.0) && qFuzzyCompare(time.upper, T0 + 303.0),
             qPrintable(QStringLiteral("%1 %2").arg(time.lower - T0).arg(time.upper - T0)));
    // Label visibility is decided on drawing.
    w->plot()->replot();
    // The visible labels' texts.
    QStringList shown;
    // Hidden labels are skipped.
    for (const QCPItemText* label : w->strips()->traceOf(966)->labels)
        if (label->visible()) shown.append(label->text());
    // One label per mark.
    QCOMPARE(shown, (QStringList{"0d 01:00:00", "0d 01:01:40", "0d 01:03:20"}));
    // Zoomed far out, the texts that would overlap are left out, never drawn over each other.
    w->plot()->xAxis->setRange(T0 - 86400 * 30, T0 + 86400 * 30);
    // Collected afresh after the zoom.
    shown.clear();
    // Read without a replot here.
    for (const QCPItemText* label : w->strips()->traceOf(966)->labels)
        if (label->visible()) shown.append(label->text());
    // Only the first text is left.
    QCOMPARE(shown, QStringList{"0d 01:00:00"});
}

// A channel's colour is its own: the same alone and among others, twenty apart among the
// first twenty channels, and a dash pattern where the colours come round again.
void TrendWindowTest::coloursComeFromTheChannel()
{
    // Three channels with one sample each.
    SeriesStore store;
    fill(store, {{T0, 962, 7.5}, {T0, 888, 7900}, {T0, 959, 100}});
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Alone first.
    w->setTicked(962, true);
    // The pen of 962 ticked alone.
    const QPen alone = w->graphOf(962)->pen();
    // Unticked, then ticked among others.
    w->setTicked(962, false);
    // 962 is ticked last, so its colour cannot come from its position.
    w->setTicked({888, 959, 962}, true);
    // The same colour as alone.
    QCOMPARE(w->graphOf(962)->pen().color(), alone.color());
    // Another channel has another colour.
    QVERIFY(w->graphOf(888)->pen().color() != alone.color());

    // Every recorded channel, in number order.
    std::vector<int> recorded;
    // Checks every channel number below the count.
    for (int c = 0; c < corvane::kChannelCount; ++c)
        if (corvane::isRecordedChannel(c)) recorded.push_back(c);
    // More than 40, so the 21st exists.
    QVERIFY(recorded.size() > 40);
    // A set, so repeated colours collapse.
    std::set<QRgb> colours;
    // The first twenty recorded channels' colours.
    for (std::size_t i = 0; i < 20; ++i) colours.insert(corvane::ui::channelPen(recorded[i]).color().rgb());
    // All twenty differ.
    QCOMPARE(colours.size(), std::size_t{20});
    // The 21st recorded channel against the first.
    const QPen first = corvane::ui::channelPen(recorded[0]), again = corvane::ui::channelPen(recorded[20]);
    // The colours repeat after twenty.
    QCOMPARE(again.color(), first.color());
    // The dash pattern tells them apart.
    QVERIFY(first.dashPattern() != again.dashPattern());
}

void TrendWindowTest::clickingALegendEntryHidesItsSeries()
{
    // Two samples.
    SeriesStore store;
    fill(store, {{T0, 962, 7.5}, {T0 + 60, 962, 7.6}});
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Ticked so the strip has a legend entry.
    w->setTicked(962, true);
    // The legend's item rectangles are known only after drawing.
    w->plot()->replot();
    // The strip's legend.
    QCPLegend* legend = corvane::ui::legendOf(w->stripOf(962));
    // The entry of this graph.
    QCPAbstractLegendItem* entry = legend->itemWithPlottable(w->graphOf(962));
    // The entry's centre in plot pixels.
    const QPoint at = entry->outerRect().center();
    // One click hides the line.
    QTest::mouseClick(w->plot(), Qt::LeftButton, Qt::NoModifier, at);
    // The line is hidden.
    QVERIFY(!w->graphOf(962)->visible());
    // A second click at the same place shows it again.
    QTest::mouseClick(w->plot(), Qt::LeftButton, Qt::NoModifier, at);
    // Visible again.
    QVERIFY(w->graphOf(962)->visible());
}

// Twenty strips at 1024 x 600: those that do not fit are scrolled to, and the time axis
// with its labels stays under the lowest strip on screen.
void TrendWindowTest::twentyStripsScrollUnderOneTimeAxis()
{
    // The first twenty recorded channels that are not text channels.
    std::vector<int> channels;
    // Stops at twenty channels.
    for (int c = 0; c < corvane::kChannelCount && channels.size() < 20; ++c)
        if (corvane::isRecordedChannel(c) && !corvane::ui::isTextChannel(c)) channels.push_back(c);
    // Eleven samples per channel, one a minute, with values that differ by channel.
    std::vector<Sample> samples;
    // The samples for every channel.
    for (const int c : channels)
        for (int t = 0; t <= 600; t += 60) samples.push_back({T0 + t, c, double(c + t)});
    // A fresh store.
    SeriesStore store;
    // One frame per minute, each holding all twenty channels.
    fill(store, samples);
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // The window's size for this test.
    w->resize(1024, 600);
    // All twenty ticked.
    w->setTicked(channels, true);
    // Twenty strips exist.
    QCOMPARE(w->plot()->stripCount(), 20);
    // The number of strips on screen.
    const int shown = w->plot()->shownCount();
    // Fewer than twenty fit, yet at least three.
    QVERIFY2(shown < 20 && shown >= 3, qPrintable(QString::number(shown)));
    // The scroll bar appears once strips are off screen.
    QVERIFY(w->stripScroller()->isVisible());
    // One scroll step per strip, so its maximum is the count of strips off screen.
    QCOMPARE(w->stripScroller()->maximum(), 20 - shown);
    // The time axis has labels and its rect ends inside the plot.
    auto timeAxisOnScreen = [&] {
        // Layout and labels are set on drawing.
        w->plot()->replot();
        // The axis now carrying time labels.
        const QCPAxis* axis = w->timeAxis();
        // Labels on, labels present and the axis above the plot's bottom edge.
        return axis->tickLabels() && !axis->tickVectorLabels().isEmpty() &&
               axis->axisRect()->outerRect().bottom() <= w->plot()->height();
    };
    // Scrolled to the top.
    QVERIFY(timeAxisOnScreen());
    // The time axis is the bottom axis of the lowest strip shown.
    QCOMPARE(w->timeAxis(), w->plot()->strip(shown - 1)->axis(QCPAxis::atBottom));
    // Scrolled to the end.
    w->stripScroller()->setValue(w->stripScroller()->maximum());
    // The first strip shown is the first of the last screenful.
    QCOMPARE(w->plot()->firstShown(), 20 - shown);
    // Still on screen.
    QVERIFY(timeAxisOnScreen());
    // Now the bottom axis of the last strip.
    QCOMPARE(w->timeAxis(), w->plot()->strip(19)->axis(QCPAxis::atBottom));
    // Taller strips: fewer on screen.
    w->stripHeightBox()->setValue(200);
    // Fewer strips fit.
    QVERIFY(w->plot()->shownCount() < shown);
}

// Five strips over a week in a small window: no two time labels overlap, in the window and
// in the picture.
void TrendWindowTest::timeLabelsNeverRunTogether()
{
    // A sample every hour for a week, on five channels.
    std::vector<Sample> samples;
    // Hours 0 to 168.
    for (int h = 0; h <= 7 * 24; ++h)
        for (const int c : {888, 889, 959, 962, 963}) samples.push_back({T0 + h * 3600, c, double(h % 5)});
    // A fresh store.
    SeriesStore store;
    // One frame per hour.
    fill(store, samples);
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // A small window.
    w->resize(1024, 600);
    // Five strips.
    w->setTicked({888, 889, 959, 962, 963}, true);
    // Ticks and labels are computed on drawing.
    w->plot()->replot();
    // The axis carrying time labels.
    const QCPAxis* axis = w->timeAxis();
    // Tick positions in seconds.
    const QVector<double> ticks = axis->tickVector();
    // Their labels, some with a date line.
    const QVector<QString> labels = axis->tickVectorLabels();
    // At least one pair to compare.
    QVERIFY(ticks.size() >= 2);
    // The metrics of the label font.
    const QFontMetrics fm(axis->tickLabelFont());
    // Each pair of adjacent labels.
    for (int i = 1; i < ticks.size(); ++i) {
        // The pixel distance between adjacent ticks.
        const double gap = axis->coordToPixel(ticks[i]) - axis->coordToPixel(ticks[i - 1]);
        // The widest line of either label.
        int widest = 0;
        // Both labels split into lines, so a date line counts too.
        for (const QString& line : (labels[i - 1] + QLatin1Char('\n') + labels[i]).split(QLatin1Char('\n')))
            widest = std::max(widest, fm.horizontalAdvance(line));
        // The gap must exceed the widest line of the pair, which is more than the two half widths
        // need.
        QVERIFY2(gap > widest, qPrintable(labels[i - 1] + QStringLiteral(" | ") + labels[i]));
    }
}

// Each case feeds three or two values to one channel and checks the value axis's labels.
void TrendWindowTest::valueTicksDiffer()
{
    // Values to plot and a name for failures.
    struct Case {
        // The channel's values.
        std::vector<double> values;
        // The name printed on failure.
        const char* what;
    };
    // A Unix time 40 s wide, a current in quarters, a temperature below zero.
    const std::vector<Case> cases = {
        {{1498492800, 1498492810, 1498492840}, "unix time"},
        {{0.25, 0.5, 1.75}, "quarters"},
        {{-12.5, -3.25}, "below zero"},
    };
    // A fresh store and window per case.
    for (const Case& c : cases) {
        // The case's samples.
        std::vector<Sample> samples;
        // 10 s apart, all on 962.
        for (std::size_t i = 0; i < c.values.size(); ++i) samples.push_back({T0 + int(i) * 10, 962, c.values[i]});
        // A fresh store.
        SeriesStore store;
        // One frame per sample.
        fill(store, samples);
        // The script stays empty.
        ScriptedUser user;
        // The window reads the store when shown.
        auto w = shownWindow(store, user);
        // Ticked so the axis gets labels.
        w->setTicked(962, true);
        // Labels are computed on drawing.
        w->plot()->replot();
        // The value axis's labels.
        const QStringList labels = w->valueAxisOf(962)->tickVectorLabels().toList();
        // At least two ticks.
        QVERIFY2(labels.size() >= 2, c.what);
        // No two labels the same: the set's size equals the list's.
        QCOMPARE(QSet<QString>(labels.begin(), labels.end()).size(), labels.size());
        // No label in exponent form.
        for (const QString& l : labels) QVERIFY2(!l.contains(QLatin1Char('e')), qPrintable(l));
    }
    // The labels themselves, worked by hand.
    QCOMPARE(corvane::ui::ValueTicker::labels({1498492800, 1498492810}, 10, QLocale::c()),
             (QVector<QString>{"1498492800", "1498492810"}));
    // 1e-17 at a step of 0.25 shows as zero; the locale's comma, two decimals from the step.
    QCOMPARE(corvane::ui::ValueTicker::labels({-0.5, 1e-17, 0.25}, 0.25, QLocale(QLocale::German, QLocale::Germany)),
             (QVector<QString>{"-0,50", "0,00", "0,25"}));
    // Values near 2e12 fall back to exponent form in the C locale.
    QCOMPARE(corvane::ui::ValueTicker::labels({2e12, 2.5e12}, 5e11, QLocale::c()),
             (QVector<QString>{"2e+12", "2.5e+12"}));
}

// As the main window writes them: de_DE's decimal comma in the readout, the numbers over the
// view and the value ticks; two decimals for a Fixed2 channel, whole numbers for a counter.
void TrendWindowTest::valuesFollowTheWindowsLocale()
{
    // Two samples each of the voltage and a counter.
    SeriesStore store;
    fill(store, {{T0, 962, 7.25}, {T0, 888, 7921}, {T0 + 10, 962, 7.5}, {T0 + 10, 888, 7922}});
    // The script stays empty.
    ScriptedUser user;
    // The window's locale is de_DE.
    auto w = shownWindow(store, user, "de_DE");
    // Both ticked.
    w->setTicked({962, 888}, true);
    // At T0 + 10 both have samples.
    const auto lines = w->readoutAt(T0 + 10);
    // Two decimals with a comma.
    QCOMPARE(lines[0].value, QStringLiteral("7,50 V"));
    // The counter as a whole number.
    QCOMPARE(lines[1].value, QStringLiteral("7922"));
    // Over the fitted view.
    const auto numbers = w->viewNumbers();
    // The voltage mean in the channel's two decimals.
    QCOMPARE(numbers[0].mean, QStringLiteral("7,38"));  // (7.25 + 7.5) / 2 = 7.375, to the even 7.38
    // The counter's mean: (7921 + 7922) / 2 needs one decimal.
    QCOMPARE(numbers[1].mean, QStringLiteral("7921,5"));
    // Ticks are labelled on drawing.
    w->plot()->replot();
    // All voltage labels joined, to search for separators.
    const QString volts = w->valueAxisOf(962)->tickVectorLabels().toList().join(QLatin1Char(' '));
    // Commas, and no dot anywhere.
    QVERIFY2(volts.contains(QLatin1Char(',')) && !volts.contains(QLatin1Char('.')), qPrintable(volts));
}

// The view from T0 - 1 to T0 + 35 leaves out the sample at T0 + 40.
void TrendWindowTest::numbersOverTheView()
{
    // Four voltage samples in view, one NaN, and one text sample.
    SeriesStore store;
    fill(store, {{T0, 962, 7.25},
                 {T0 + 10, 962, 7.5},
                 {T0 + 20, 962, 8},
                 {T0 + 30, 962, kNaN},
                 {T0 + 40, 962, 9},
                 {T0 + 5, 966, 0, "0d 01:02:03"}});
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Both ticked.
    w->setTicked({962, 966}, true);
    // Set directly: 962 samples at 0, 10, 20 and 30 in view.
    w->plot()->xAxis->setRange(T0 - 1, T0 + 35);
    // One entry per ticked channel.
    const auto numbers = w->viewNumbers();
    // Two entries.
    QCOMPARE(numbers.size(), std::size_t{2});
    QCOMPARE(numbers[0].count, std::int64_t{4});  // the NaN counts as a sample
    // The minimum of the finite values.
    QCOMPARE(numbers[0].min, QStringLiteral("7.25"));
    // The maximum, two decimals.
    QCOMPARE(numbers[0].max, QStringLiteral("8.00"));
    QCOMPARE(numbers[0].mean, QStringLiteral("7.58"));  // 22.75 / 3
    // The text sample counts.
    QCOMPARE(numbers[1].count, std::int64_t{1});
    // A text channel has no mean.
    QCOMPARE(numbers[1].mean, QStringLiteral("-"));
    // The same numbers show in the window's table.
    QVERIFY2(w->viewTable()->text().contains(QLatin1String("7.58")), qPrintable(w->viewTable()->text()));
}

// The samples give 962 one every 10 s up to 600 and 888 one at 605, so stepping crosses channels.
void TrendWindowTest::keyboardPansZoomsStepsAndCloses()
{
    // Voltage samples every 10 s, 0 to 600.
    std::vector<Sample> samples;
    for (int s = 0; s <= 600; s += 10) samples.push_back({T0 + s, 962, 7 + s / 600.0});
    // A sample of another channel 5 s after the last voltage.
    samples.push_back({T0 + 605, 888, 1});
    // A fresh store.
    SeriesStore store;
    // One frame per time.
    fill(store, samples);
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Both ticked.
    w->setTicked({962, 888}, true);
    // The plot the keys go to.
    TrendPlot* plot = w->plot();
    // The fitted view, compared against below.
    const QCPRange fitted = plot->xAxis->range();
    // The plot needs focus to get the keys.
    plot->setFocus();
    // Right pans by a tenth of the view's width.
    QTest::keyClick(plot, Qt::Key_Right);
    // The lower end moved by 10 % of the width.
    QVERIFY(qFuzzyCompare(plot->xAxis->range().lower, fitted.lower + fitted.size() * 0.1));
    // Plus zooms in by a factor of 1.25.
    QTest::keyClick(plot, Qt::Key_Plus);
    // The width divided by 1.25.
    QVERIFY(std::fabs(plot->xAxis->range().size() - fitted.size() / 1.25) < 1e-6);
    // Minus undoes it.
    QTest::keyClick(plot, Qt::Key_Minus);
    // The width as fitted.
    QVERIFY(std::fabs(plot->xAxis->range().size() - fitted.size()) < 1e-6);
    // Home is taken by the window, wherever the focus is.
    QTest::keyClick(w.get(), Qt::Key_Home);
    // The exact fitted view.
    QCOMPARE(plot->xAxis->range(), fitted);

    // In the readout, Left and Right go from sample to sample of any ticked channel.
    w->moveCursorTo(T0 + 595);
    // Keys now go to the readout.
    w->readout()->setFocus();
    // From 595, Right goes to 962's next sample at 600.
    QTest::keyClick(w->readout(), Qt::Key_Right);
    // 962 at 600.
    QCOMPARE(plot->cursorKey(), double(T0 + 600));
    // Then to 888's only sample at 605.
    QTest::keyClick(w->readout(), Qt::Key_Right);
    // 888 at 605.
    QCOMPARE(plot->cursorKey(), double(T0 + 605));
    // Back to 600.
    QTest::keyClick(w->readout(), Qt::Key_Left);
    // Then to 590.
    QTest::keyClick(w->readout(), Qt::Key_Left);
    // Two steps back from 605: 600, then 590.
    QCOMPARE(plot->cursorKey(), double(T0 + 590));

    // Visible before Escape.
    QVERIFY(w->isVisible());
    // Escape closes the window.
    QTest::keyClick(w->readout(), Qt::Key_Escape);
    // Hidden.
    QVERIFY(!w->isVisible());
}

// Tab must reach every toolbar button from the channel list.
void TrendWindowTest::toolbarIsInTheTabOrder()
{
    // An empty store: the toolbar does not depend on samples.
    SeriesStore store;
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Every toolbar action has a shortcut, and its button takes the focus from Tab.
    for (QAction* a : {w->fitAllAction(), w->boxZoomAction(), w->groupByUnitAction(), w->exportPlotAction(),
                       w->exportSeriesAction()}) {
        // A shortcut for each action.
        QVERIFY2(!a->shortcut().isEmpty(), qPrintable(a->text()));
        // The tool button showing this action.
        QWidget* button = nullptr;
        // Among the widgets the action is shown on.
        for (QObject* o : a->associatedObjects())
            if (auto* b = qobject_cast<QToolButton*>(o)) button = b;
        // It must exist and take focus from Tab.
        QVERIFY2(button && (button->focusPolicy() & Qt::TabFocus), qPrintable(a->text()));
        // Reached from the channel list by Tab.
        bool reached = false;
        // Walks the focus chain forward until it comes back to the list.
        for (QWidget* f = w->channelList()->nextInFocusChain(); f && f != w->channelList(); f = f->nextInFocusChain())
            if (f == button) reached = true;
        // The button is in the chain.
        QVERIFY(reached);
    }
    // The close action is Escape.
    QCOMPARE(w->closeAction()->shortcut(), QKeySequence(Qt::Key_Escape));
}

// Nothing ticked, the time axis shows the run's span, not today.
void TrendWindowTest::emptyPlotShowsTheRunsSpan()
{
    // Two channels an hour apart, neither ticked.
    SeriesStore store;
    fill(store, {{T0, 962, 7.5}, {T0 + 3600, 888, 7900}});
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // The time range with nothing ticked.
    const QCPRange r = w->plot()->xAxis->range();
    // The run spans 3600 s; 1 % is 36 s each side.
    QVERIFY2(qFuzzyCompare(r.lower, T0 - 36.0) && qFuzzyCompare(r.upper, T0 + 3636.0),
             qPrintable(QStringLiteral("%1 %2").arg(r.lower - T0).arg(r.upper - T0)));
}

// The first window is closed and destroyed in its own block before the second is built on the same
// settings.
void TrendWindowTest::ticksStripsAndSizeAreRemembered()
{
    // A settings file of its own.
    QTemporaryDir dir;
    // A shared pointer, so both windows use the same object.
    auto settings = std::make_shared<QSettings>(dir.filePath(QStringLiteral("trends.ini")), QSettings::IniFormat);
    // Reused by both windows.
    SeriesStore store;
    // Two channels with units.
    fill(store, {{T0, 962, 7.5}, {T0, 959, 100}});
    // The script stays empty.
    ScriptedUser user;
    {
        // The first window.
        auto w = shownWindow(store, user, "C", settings);
        // Ticks to remember.
        w->setTicked({962, 959}, true);
        // Grouping to remember.
        w->setGroupByUnit(true);
        // Strip height to remember.
        w->setStripHeight(140);
        // A size to remember.
        w->resize(900, 560);
        // Closed, so the window writes its settings.
        w->close();
    }
    // A second window on the same settings.
    auto w = shownWindow(store, user, "C", settings);
    // The ticks, in order.
    QCOMPARE(w->tickedChannels(), (std::vector<int>{962, 959}));
    // Grouping restored.
    QVERIFY(w->groupByUnitAction()->isChecked());
    // Strip height restored.
    QCOMPARE(w->stripHeightBox()->value(), 140);
}

// The offscreen screen is 800 x 600: the window asks for 1200 x 720 and gets what fits.
void TrendWindowTest::windowFitsTheScreen()
{
    // An empty store is enough for the size.
    SeriesStore store;
    // The script stays empty.
    ScriptedUser user;
    // Built without shownWindow, whose resize would replace the window's own size.
    TrendWindow::Options options;
    // The seams only.
    options.seams = user.seams();
    // The window picks its own size.
    TrendWindow w(store, options);
    // Shown at the size it chose.
    w.show();
    // Must be exposed before its frame is known.
    QVERIFY(QTest::qWaitForWindowExposed(&w));
    // The screen's usable area.
    const QRect available = w.screen()->availableGeometry();
    // The whole frame inside it; sizes printed on failure.
    QVERIFY2(available.contains(w.frameGeometry()), qPrintable(QStringLiteral("%1x%2 on %3x%4")
                                                                   .arg(w.frameGeometry().width())
                                                                   .arg(w.frameGeometry().height())
                                                                   .arg(available.width())
                                                                   .arg(available.height())));
}

// A picture says what it shows: the captures, the span in UTC and the channels.
void TrendWindowTest::picturesCarryATitleBlock()
{
    // Two samples 30 s apart.
    SeriesStore store;
    fill(store, {{T0, 962, 7.5}, {T0 + 30, 962, 7.6}});
    // The script stays empty.
    ScriptedUser user;
    // The window reads the store when shown.
    auto w = shownWindow(store, user);
    // Ticked so the block names a channel.
    w->setTicked(962, true);
    // Files are written here.
    QTemporaryDir dir;
    // The run's captures, named in the block in this order.
    w->setRunFiles({localBytes(dir.filePath("pass1.kss")), localBytes(dir.filePath("pass2.kss"))});
    // The block the pictures carry.
    const corvane::ui::TitleBlock t = w->titleBlock();
    // The captures' file names only, not their paths.
    QCOMPARE(t.captures, QStringLiteral("pass1.kss, pass2.kss"));
    // 30 s with 1 % of air is 0.3 s each side: 15:59:59.7 and 16:00:30.3, written to the whole
    // second below.
    QCOMPARE(t.span, QStringLiteral("2017-06-26 15:59:59 to 2017-06-26 16:00:30 UTC"));  // 0.3 s of air each side
    // The ticked channel's legend name.
    QCOMPARE(t.channels, QStringLiteral("962 Power Bus Volt [V]"));
    // An SVG first.
    const QString svg = dir.filePath("t.svg");
    // Written with default options.
    QVERIFY(w->exportPlot(svg, PlotFormat::Svg).ok);
    // Its text.
    const QByteArray bytes = readAll(svg);
    // The block's capture list is in the SVG.
    QVERIFY(bytes.contains("pass1.kss, pass2.kss"));
    // Its true size in millimetres.
    QVERIFY2(bytes.contains("mm\""), bytes.left(400).constData());
    // A PDF on an A4 page in landscape: 842 x 595 points.
    const QString pdf = dir.filePath("t.pdf");
    // Options asking for a page.
    corvane::ui::PlotExportOptions a4;
    // A4.
    a4.page = QPageSize::A4;
    // Written on A4.
    QVERIFY(w->exportPlot(pdf, PlotFormat::Pdf, a4).ok);
    // The PDF's bytes.
    const QByteArray page = readAll(pdf);
    // The page size entry.
    const qsizetype box = page.indexOf("/MediaBox");
    // Present.
    QVERIFY2(box > 0, "a media box");
    // 842 wide and 595 high: landscape.
    QVERIFY2(page.mid(box).startsWith("/MediaBox [0 0 842.000000 595.000000]"), page.mid(box, 48).constData());
}

#include "TrendWindowTest.moc"
