// The main window's part in the time series: the trend window and the series export.

#include <QMenuBar>
#include <QSettings>
#include <memory>

#include "LocalText.h"
#include "MainWindow.h"
#include "TrendFollower.h"
#include "TrendWindow.h"
#include "reports/ReportFile.h"

namespace corvane::ui {

void MainWindow::buildTrendMenus(QMenu* reports)
{
    ExportSeries_ = reports->addAction(QStringLiteral("&Export time series..."), this, &MainWindow::ExportSeries_Click);
    ExportSeries_->setObjectName(QStringLiteral("ExportSeries"));

    // Beside "Info", which acts at once, a menu of its own: the trend window is a second window
    // to open, not a fact about the program.
    QMenu* view = menuBar()->addMenu(QStringLiteral("&View"));
    view->setObjectName(QStringLiteral("MnuView"));
    MnuTrends_ = view->addAction(QStringLiteral("&Trends..."), this, &MainWindow::MnuTrends_Click);
    MnuTrends_->setObjectName(QStringLiteral("MnuTrends"));
    MnuTrends_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_T));

    trendFollower_ = new TrendFollower(session_, this);
}

TrendWindow* MainWindow::Trends() const { return Trends_.data(); }

void MainWindow::MnuTrends_Click()
{
    if (!Trends_) {
        TrendWindow::Options options;
        options.seams = options_.seams;
        if (!options.seams.chooseSavePath) options.seams.chooseSavePath = Seams::platform().chooseSavePath;
        // Values as the main window writes them; ticks, strips and size kept for the next start.
        options.locale = options_.locale;
        options.settings = std::make_shared<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                                       QStringLiteral("corvane"), QStringLiteral("corvane-decoder"));
        Trends_ = new TrendWindow(session_.series(), std::move(options), this);
        trendFollower_->setWindow(Trends_);
    } else {
        trendFollower_->followRun();
    }
    Trends_->show();
    Trends_->raise();
    Trends_->activateWindow();
}

void MainWindow::ExportSeries_Click()
{
    // As the reports: nothing to write before a run.
    if (session_.CurrentFile().empty()) {
        setStatus(QStringLiteral("no input file"));
        return;
    }
    if (!options_.seams.chooseSavePath) return;
    std::vector<int> channels;
    if (Trends_ && Trends_->isVisible()) channels = Trends_->tickedChannels();
    const QString title =
        channels.empty() ? QStringLiteral("Export time series (all channels)")
        : channels.size() == 1
            ? QStringLiteral("Export time series (1 ticked channel)")
            : QStringLiteral("Export time series (%1 ticked channels)").arg(static_cast<qsizetype>(channels.size()));
    const QString path =
        chooseCsvPath(options_.seams, this, title, localPath(reportPath(session_.CurrentFile(), "-series.csv")));
    if (path.isEmpty()) return;
    session_.WriteSeriesFile(localBytes(path), channels.empty() ? ChannelFilter::all() : ChannelFilter::only(channels));
}

}  // namespace corvane::ui
