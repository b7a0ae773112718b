#pragma once

#include <QMainWindow>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Seams.h"
#include "TrendExport.h"
#include "reports/ReportFile.h"
#include "series/SeriesTrace.h"

class QAction;
class QCPAxis;
class QCPAxisRect;
class QCPGraph;
class QLabel;
class QLineEdit;
class QScrollBar;
class QSettings;
class QSpinBox;
class QTreeWidget;
class QTreeWidgetItem;

namespace corvane {
class ChannelStore;
class SeriesStore;
class ValueFormatter;
}  // namespace corvane

namespace corvane::ui {

class TrendChannelTree;
class TrendPlot;
class TrendStrips;

// The trend plot: a second top-level window that plots any number of recorded channels
// against UTC time, from a SeriesStore it only reads.
//
// Left, the channels to tick (TrendChannelTree); under them the readout of the cursor and,
// for the time in view, each ticked channel's sample count, minimum, maximum and mean. Right,
// the strips (TrendStrips): one per channel, or per unit, under one UTC time axis; a scroll
// bar beside them when they do not all fit. The wheel zooms time, a drag pans it, "Box
// zoom" or Ctrl with a drag zooms to a box, "Fit all" or a double click shows the whole run;
// from the keyboard the arrows pan, + and - zoom, Home fits, Page Up and Down scroll the
// strips, and Esc closes. The cursor line follows the mouse (or Left and Right in the
// readout, sample by sample); the readout gives its time and, for every ticked channel, the
// last sample at or before it, with that sample's own time.
//
// Values are written as the main window writes them (the locale's decimal separator, the
// channel's format); the value ticks follow the same locale. Times are UTC everywhere.
// With settings, the ticked channels, the grouping by unit, the strip height and the
// window's geometry are remembered.
class TrendWindow : public QMainWindow {
    Q_OBJECT
public:
    struct Options {
        // Its save dialogs and messages (the main window hands over its own).
        Seams seams = Seams::platform();
        // The locale of the value texts, by name ("de_DE"), as the main window's; empty for the user's own.
        std::string locale;
        // Where the window keeps what it remembers; none: nothing is remembered.
        std::shared_ptr<QSettings> settings;
        // Asks for a picture's size and scale, or its page (askPictureOptions unless changed).
        std::function<bool(QWidget*, PlotFormat, PlotExportOptions&)> askPicture = askPictureOptions;
    };

    static constexpr double kShortestGap = SeriesTrace::kShortestGap;
    static constexpr double kGapFactor = SeriesTrace::kGapFactor;
    // The size the window asks for where the screen has room.
    static constexpr int kNaturalWidth = 1200;
    static constexpr int kNaturalHeight = 720;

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
    // one, the save dialog suggests names beside the last of them, and a picture names them.
    void setRunFiles(std::vector<std::string> captures);

    // --- commands
    // Numbers that are not recorded channels are left out; ticking a ticked channel, or
    // unticking an unticked one, changes nothing.
    void setTicked(const std::vector<int>& channels, bool ticked);
    void setTicked(int channel, bool ticked) { setTicked(std::vector<int>{channel}, ticked); }
    // In the order they were ticked (the order of strips and readout).
    std::vector<int> tickedChannels() const;
    void fitAll();
    void setBoxZoom(bool on);
    void setGroupByUnit(bool on);
    void setStripHeight(int pixels);
    // False once the user has zoomed or panned; true again after fitAll or a new run.
    bool followsRun() const { return followsRun_; }
    // Through a temporary file renamed into place (writeFileSafely); the outcome is also
    // shown: on the status bar, or in a message when it failed.
    WriteOutcome exportPlot(const QString& path, PlotFormat format, const PlotExportOptions& options = {});
    // The ticked channels' samples as the long-form CSV, by the core's one writer (writeSeriesFile).
    WriteOutcome exportSeries(const QString& path);
    // The same, after asking for a name (and for a PNG's size and scale, or a PDF's page:
    // the plot's size at twice the scale, and the locale's paper, to begin with).
    void exportPlotAs();
    void exportSeriesAs();
    // The title block a picture of the plot carries now.
    TitleBlock titleBlock() const;

    // --- the cursor
    struct ReadoutLine {
        int channel = 0;
        QString name;            // "888 EPS Battery"
        bool hasSample = false;  // a sample at or before the cursor
        double sampleTime = 0;   // its time, UTC seconds
        QString value;           // "7.92 V", "3d 04:05:06", "nan", "-inf"; "-" without a sample
    };
    std::vector<ReadoutLine> readoutAt(double key) const;
    // Puts the cursor line at a time and shows its readout, as moving the mouse there does.
    void moveCursorTo(double key);
    // The cursor to the next (or previous) sample time of a ticked channel.
    void stepCursor(int direction);

    // --- the numbers over the view
    struct SpanLine {
        int channel = 0;
        std::int64_t count = 0;  // samples in view
        QString min, max, mean;  // as the readout writes values; "-" without a finite one
    };
    std::vector<SpanLine> viewNumbers() const;

    // --- parts, for tests
    TrendPlot* plot() const { return plot_; }
    TrendStrips* strips() const { return strips_; }
    QCPAxis* timeAxis() const;
    QTreeWidget* channelList() const;
    QLineEdit* channelFilter() const;
    QLabel* readout() const { return readout_; }
    QLabel* viewTable() const { return viewTable_; }
    QScrollBar* stripScroller() const { return stripScroller_; }
    QSpinBox* stripHeightBox() const { return stripHeight_; }
    QAction* fitAllAction() const { return fitAll_; }
    QAction* boxZoomAction() const { return boxZoom_; }
    QAction* groupByUnitAction() const { return groupByUnit_; }
    QAction* exportPlotAction() const { return exportPlot_; }
    QAction* exportSeriesAction() const { return exportSeries_; }
    QAction* closeAction() const { return close_; }
    // nullptr for a channel that is not ticked; a text channel has marks, not a line.
    QCPGraph* graphOf(int channel) const;
    QCPGraph* dotsOf(int channel) const;
    QCPAxis* valueAxisOf(int channel) const;
    QCPAxisRect* stripOf(int channel) const;
    QTreeWidgetItem* itemOf(int channel) const;

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void moveEvent(QMoveEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // What tells a new run from a grown one.
    struct RunMark {
        std::int64_t samples = 0;
        std::int64_t firstFrame = 0;
        std::optional<std::int64_t> firstTime;
        bool operator==(const RunMark&) const = default;
    };

    void buildActions();
    void setKeyRange(double lower, double upper);
    void viewChanged();
    void updateReadout();
    void updateViewTable();
    void updateActions();
    void updateScroller();
    void fitToScreen();
    void remember() const;
    void restore();
    QString valueText(int channel, double value) const;
    QString meanText(int channel, double value) const;
    QString suggestedPath(const QString& kind, const QString& ending) const;
    void report(const WriteOutcome& out);
    RunMark runMark() const;
    void reload();
    void panBy(double share);
    void zoomBy(double factor);

    const SeriesStore& store_;
    Options options_;
    std::unique_ptr<ValueFormatter> formatter_;
    std::unique_ptr<ChannelStore> noTexts_;  // the formatter's store: the window's texts are its own
    TrendChannelTree* channels_ = nullptr;
    TrendPlot* plot_ = nullptr;
    TrendStrips* strips_ = nullptr;
    QLabel* readout_ = nullptr;
    QLabel* viewTable_ = nullptr;
    QScrollBar* stripScroller_ = nullptr;
    QSpinBox* stripHeight_ = nullptr;
    QAction* fitAll_ = nullptr;
    QAction* boxZoom_ = nullptr;
    QAction* groupByUnit_ = nullptr;
    QAction* exportPlot_ = nullptr;
    QAction* exportSeries_ = nullptr;
    QAction* close_ = nullptr;

    std::vector<std::string> runFiles_;
    QString plotFilter_;
    RunMark seen_;
    bool followsRun_ = true;
    bool stale_ = false;
    bool placed_ = false;
    bool restoring_ = false;
    QMargins fittedFrame_;
    int settingView_ = 0;  // the view changes now are the program's, not the user's
};

}  // namespace corvane::ui
