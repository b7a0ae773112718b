// The trend window's exports: the picture of the plot and the ticked channels' series.

#include <QDir>
#include <QFileInfo>
#include <QStatusBar>

#include "LocalText.h"
#include "TrendPlot.h"
#include "TrendStrips.h"
#include "TrendText.h"
#include "TrendWindow.h"
#include "series/ChannelFilter.h"
#include "series/SeriesExport.h"

namespace corvane::ui {

namespace {

// The filters offered by the plot's save dialog. The first (PNG) is the default until the user
// picks another, and the suggested name takes its ending from the chosen filter.
const QStringList kPlotFilters = {QStringLiteral("PNG image (*.png)"), QStringLiteral("SVG drawing (*.svg)"),
                                  QStringLiteral("PDF document (*.pdf)")};

}  // namespace

// The list is kept as given. suggestedPath uses its last entry, titleBlock names every entry, and
// both writers receive it so that no export replaces a capture.
void TrendWindow::setRunFiles(std::vector<std::string> captures) { runFiles_ = std::move(captures); }

QString TrendWindow::suggestedPath(const QString& kind, const QString& ending) const
{
    // With no capture files the suggestion lands in the home directory, e.g. "trends.png".
    if (runFiles_.empty()) return QDir::home().filePath(kind + ending);
    // Beside the last capture, named as the reports are: up to the name's first ".".
    const QFileInfo last(localPath(runFiles_.back()));
    // section keeps the text before the first dot: a last capture "/runs/pass.raw.bin" with kind
    // "series" and ending ".csv" gives "/runs/pass-series.csv".
    return last.dir().filePath(last.fileName().section(QLatin1Char('.'), 0, 0) + QLatin1Char('-') + kind + ending);
}

void TrendWindow::report(const WriteOutcome& out)
{
    // The status text is shown whatever the outcome; only a failure also raises a critical message
    // with the same text.
    statusBar()->showMessage(localPath(out.status));
    if (!out.ok) options_.seams.message(this, MessageIcon::Critical, kTrendTitle, localPath(out.status));
}

TitleBlock TrendWindow::titleBlock() const
{
    TitleBlock t;
    QStringList names;
    // Only the file names, without their directories, go into the title block, joined by commas.
    for (const std::string& f : runFiles_) names.append(QFileInfo(localPath(f)).fileName());
    t.captures = names.join(QStringLiteral(", "));
    // The span is the time axis's current range, so the picture's title states the view it shows
    // rather than the whole run.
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
    // A caller that chose no page gets the paper of the window's locale.
    if (!o.page) o.page = paperOf(options_.locale);
    const QByteArray bytes = renderPlot(*plot_, titleBlock(), format, o, kTrendTitle);
    strips_->placeTextLabels();
    WriteOutcome out;
    // An empty render counts as a failure: nothing is written, and the outcome is filled in the
    // writer's shape so that report shows it the same way.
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
    // ChannelFilter::only limits the CSV to the ticked channels.
    const std::vector<int> channels = tickedChannels();
    const WriteOutcome out = writeSeriesFile(localBytes(path), store_, ChannelFilter::only(channels), runFiles_);
    report(out);
    return out;
}

void TrendWindow::exportPlotAs()
{
    // The first call starts from the PNG filter; later calls start from the filter chosen last.
    if (plotFilter_.isEmpty()) plotFilter_ = kPlotFilters.front();
    QString filter = plotFilter_;
    QString path = options_.seams.chooseSavePath(this, QStringLiteral("Export plot"),
                                                 suggestedPath(QStringLiteral("trends"), filterEnding(filter)),
                                                 kPlotFilters, filter);
    if (path.isEmpty()) return;
    // A filter text that is not one of kPlotFilters is not remembered.
    if (kPlotFilters.contains(filter)) plotFilter_ = filter;
    // The name's ending chooses the format; a name without a known one gets the filter's.
    std::optional<PlotFormat> format = plotFormatOf(QStringLiteral(".") + QFileInfo(path).suffix().toLower());
    // E.g. "plot.svg" exports as SVG; "plot" with the PNG filter becomes "plot.png". If the
    // filter's ending is not known either, PNG is used.
    if (!format) {
        const QString ending = filterEnding(plotFilter_);
        path += ending;
        format = plotFormatOf(ending).value_or(PlotFormat::Png);
    }
    PlotExportOptions picture;
    // The picture starts at the plot's on-screen size and the locale's paper. askPicture may
    // change both, and declining cancels the export; without askPicture these values are used as
    // they are.
    picture.size = plot_->size();
    picture.page = paperOf(options_.locale);
    if (options_.askPicture && !options_.askPicture(this, *format, picture)) return;
    exportPlot(path, *format, picture);
}

void TrendWindow::exportSeriesAs()
{
    // Nothing is asked when no channel is plotted.
    if (strips_->traces().empty()) return;
    const QString path = chooseCsvPath(options_.seams, this, QStringLiteral("Export time series"),
                                       suggestedPath(QStringLiteral("series"), QStringLiteral(".csv")));
    if (!path.isEmpty()) exportSeries(path);
}

}  // namespace corvane::ui
