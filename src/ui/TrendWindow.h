#pragma once

#include <QColor>
#include <QMainWindow>
#include <QString>
#include <QStringList>
#include <array>
#include <optional>
#include <string>
#include <vector>

#include "Seams.h"
#include "reports/ReportFile.h"
#include "store/ChannelStore.h"

class QAction;
class QCPAxis;
class QCPGraph;
class QCPItemTracer;
class QLabel;
class QLineEdit;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane {
class SeriesStore;
}

namespace corvane::ui {

class TrendPlot;

enum class PlotFormat { Png, Svg, Pdf };

// The trend plot: a second top-level window that plots any number of recorded channels
// against UTC time, from a SeriesStore it only reads.
//
// Left, the channels panel by panel (and the three the main window does not show) with
// their units and sample counts, to tick; the readout of the cursor below them. Right, one
// plot: UTC time on the bottom axis, one value axis per unit (channels of one unit share
// it; the unitless ones share one), a legend under it. The wheel zooms time, a drag pans
// it, "Box zoom" or Ctrl with a drag zooms to a box, "Fit all" or a double click shows the
// whole run. The cursor line follows the mouse; the readout gives its time and, for every
// ticked channel, the last sample at or before it, with that sample's own time.
//
// Gaps: a line is not drawn between two samples further apart than kShortestGap seconds
// and kGapFactor times the median spacing of the channel's samples, whichever is longer;
// the plot holds a NaN point between them. A sample alone between gaps is drawn as a dot.
// Values that are not finite (NaN, inf) are left out of lines and axis ranges and shown
// as "nan", "inf" or "-inf" in the readout. The two text channels (966, 967) can be
// ticked: they get no graph, but a readout line with their text and a place in the CSV.
//
// Numbers and times never depend on the locale: "." as decimal point, UTC everywhere.
class TrendWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        // Its save dialogs and messages (the main window hands over its own).
        Seams seams = Seams::platform();
    };

    static constexpr double kShortestGap = 600;  // seconds
    static constexpr double kGapFactor = 5;

    // The store must outlive the window. A parent keeps the window above it; it stays a
    // window of its own either way.
    explicit TrendWindow(const SeriesStore& store, QWidget* parent = nullptr);
    TrendWindow(const SeriesStore& store, Options options, QWidget* parent = nullptr);
    ~TrendWindow() override;

    // --- for the main window
    // Reads the store again. Call it when a run has been read (also after the store was
    // cleared for a new one) and as live frames arrive, a batch at a time: each call reads
    // the ticked channels' samples anew, one pass over the store. Ticks are kept; the view
    // fits the whole run unless the user has zoomed or panned since the last fit, and
    // always for a new run (fewer samples than before, or another first sample). While
    // the window is hidden the reading waits until it is shown.
    void refresh();
    // The run's capture files, as the file system names them: the exports never replace
    // one, and the save dialog suggests names beside the last of them.
    void setRunFiles(std::vector<std::string> captures);

    // --- commands
    // Numbers that are not recorded channels are left out; ticking a ticked channel, or
    // unticking an unticked one, changes nothing.
    void setTicked(const std::vector<int>& channels, bool ticked);
    void setTicked(int channel, bool ticked) { setTicked(std::vector<int>{channel}, ticked); }
    // In the order they were ticked (the order of legend, readout and colours).
    std::vector<int> tickedChannels() const;
    void fitAll();
    void setBoxZoom(bool on);
    // False once the user has zoomed or panned; true again after fitAll or a new run.
    bool followsRun() const { return followsRun_; }
    // Through a temporary file renamed into place (writeFileSafely); the outcome is also
    // shown: on the status bar, or in a message when it failed.
    WriteOutcome exportPlot(const QString& path, PlotFormat format);
    // The ticked channels' samples as the long-form CSV (SeriesCsvExport).
    WriteOutcome exportSeries(const QString& path);
    // The same, after asking for a name.
    void exportPlotAs();
    void exportSeriesAs();

    // --- the cursor
    struct ReadoutLine {
        int channel = 0;
        QString name;            // "888 EPS Battery"
        bool hasSample = false;  // a sample at or before the cursor
        double sampleTime = 0;   // its time, UTC seconds
        QString value;           // "7.921 V", "3d 04:05:06", "nan", "-inf"; "-" without a sample
    };
    std::vector<ReadoutLine> readoutAt(double key) const;
    // Puts the cursor line at a time and shows its readout, as moving the mouse there does.
    void moveCursorTo(double key);

    // --- parts, for tests
    TrendPlot* plot() const { return plot_; }
    QTreeWidget* channelList() const { return tree_; }
    QLineEdit* channelFilter() const { return filter_; }
    QLabel* readout() const { return readout_; }
    QAction* fitAllAction() const { return fitAll_; }
    QAction* boxZoomAction() const { return boxZoom_; }
    QAction* exportPlotAction() const { return exportPlot_; }
    QAction* exportSeriesAction() const { return exportSeries_; }
    // nullptr for a channel that is not ticked or has no graph (a text channel).
    QCPGraph* graphOf(int channel) const;
    QCPGraph* dotsOf(int channel) const;
    QCPAxis* valueAxisOf(int channel) const;
    QTreeWidgetItem* itemOf(int channel) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    struct Trace {
        int channel = 0;
        bool isText = false;
        QColor colour;
        QString unit;
        std::vector<double> times;  // ascending
        std::vector<double> values;
        std::vector<QString> texts;  // a text channel's texts, one per sample
        QCPGraph* line = nullptr;
        QCPGraph* dots = nullptr;
        QCPItemTracer* tracer = nullptr;
    };
    struct UnitAxis {
        QString unit;
        QCPAxis* axis;
    };
    // What tells a new run from a grown one.
    struct RunMark {
        std::int64_t samples = 0;
        std::int64_t firstFrame = 0;
        std::optional<std::int64_t> firstTime;
        bool operator==(const RunMark&) const = default;
    };

    void buildChannelList();
    void buildActions();
    void loadTraces(const std::vector<Trace*>& traces);
    void dropTrace(int channel);
    QCPAxis* axisForUnit(const QString& unit);
    void releaseUnusedAxes();
    void fitValueAxis(QCPAxis* axis);
    void setKeyRange(double lower, double upper);
    void updateCounts();
    void syncTicks();
    void applyListTicks();
    void applyFilter(const QString& text);
    void updateReadout();
    void updateActions();
    QColor freeColour() const;
    QString suggestedPath(const QString& kind, const QString& ending) const;
    void report(const WriteOutcome& out);
    RunMark runMark() const;
    void reload();
    const Trace* traceOf(int channel) const;
    // The last sample at or before key.
    static std::optional<std::size_t> sampleAt(const Trace& t, double key);

    const SeriesStore& store_;
    Options options_;
    TrendPlot* plot_ = nullptr;
    QTreeWidget* tree_ = nullptr;
    QLineEdit* filter_ = nullptr;
    QLabel* readout_ = nullptr;
    QAction* fitAll_ = nullptr;
    QAction* boxZoom_ = nullptr;
    QAction* exportPlot_ = nullptr;
    QAction* exportSeries_ = nullptr;
    std::array<QTreeWidgetItem*, kChannelCount> items_{};

    std::vector<Trace> traces_;
    std::vector<UnitAxis> unitAxes_;
    std::vector<std::string> runFiles_;
    QString plotFilter_;
    RunMark seen_;
    bool followsRun_ = true;
    bool stale_ = false;
    int settingView_ = 0;  // the view changes now are the program's, not the user's
    bool syncingList_ = false;
    bool listApplyQueued_ = false;
};

}  // namespace corvane::ui
