// The trend window on a big capture: how long ticking ten channels takes until the plot is
// on screen, what a replot costs while panning at four zooms, following the cursor, and
// reading the store again. The captures are read as one run by a session that keeps the
// series, as the window's Open command reads them.
//
//   corvane-trend-bench FILE.kss...              the figures, on the offscreen platform
//   corvane-trend-bench --screenshot OUT.png [--whole] [--channels LIST] FILE.kss...
//                                                the window with six channels (or those of
//                                                the list) over the run's first two passes
//                                                (--whole: over the whole run) and the cursor
//                                                in one, as a PNG (under xvfb-run: drawn by X)
//
// The ten channels are the ten with the most samples in the run.

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QTextStream>
#include <algorithm>
#include <cstdio>
#include <numeric>
#include <vector>

#include "Session.h"
#include "TrendPlot.h"
#include "TrendWindow.h"
#include "series/ChannelFilter.h"
#include "series/SeriesChannels.h"
#include "series/SeriesStore.h"

using corvane::SeriesStore;
using corvane::ui::TrendWindow;

namespace {

struct Figures {
    std::vector<double> ms;
    double median()
    {
        std::sort(ms.begin(), ms.end());
        return ms.empty() ? 0 : ms[ms.size() / 2];
    }
    double max() const { return ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end()); }
};

std::vector<int> busiestChannels(const SeriesStore& store, std::size_t n)
{
    std::vector<int> channels;
    for (int c = 0; c < corvane::kChannelCount; ++c)
        if (corvane::isRecordedChannel(c) && c != 966 && c != 967 && store.sampleCount(c) > 0) channels.push_back(c);
    std::stable_sort(channels.begin(), channels.end(),
                     [&](int a, int b) { return store.sampleCount(a) > store.sampleCount(b); });
    channels.resize(std::min(n, channels.size()));
    return channels;
}

// Pans the time axis by a tenth of its range, forty times there and back, replotting each
// time as a drag does: the replot times as QCustomPlot measures them, and the whole step as
// the clock sees it (the strips' values rescaled to the samples in view, the numbers over the
// view, and the replot).
struct PanFigures {
    Figures replot;
    Figures step;
};

PanFigures pan(TrendWindow& w, double span)
{
    corvane::ui::TrendPlot* plot = w.plot();
    const double middle = plot->xAxis->range().center();
    plot->xAxis->setRange(middle - span / 2, middle + span / 2);
    plot->replot();
    PanFigures f;
    QElapsedTimer clock;
    for (int i = 0; i < 80; ++i) {
        clock.restart();
        plot->xAxis->moveRange((i < 40 ? 1 : -1) * span / 10);
        plot->replot();
        f.step.ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
        f.replot.ms.push_back(plot->replotTime());
    }
    return f;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    QString screenshot;
    bool whole = false;
    // A picture a user would make: the battery, the bus voltage, two currents and two
    // temperatures (four units).
    std::vector<int> shown = {888, 962, 959, 961, 963, 964};
    if (args.size() >= 2 && args[0] == QLatin1String("--screenshot")) {
        screenshot = args[1];
        args = args.mid(2);
        if (!args.isEmpty() && args[0] == QLatin1String("--whole")) {
            whole = true;
            args = args.mid(1);
        }
        if (args.size() >= 2 && args[0] == QLatin1String("--channels")) {
            const corvane::ChannelFilterParse parsed = corvane::parseChannelFilter(args[1].toStdString());
            if (!parsed.filter) {
                std::fprintf(stderr, "corvane-trend-bench: --channels: %s\n", parsed.error.c_str());
                return 2;
            }
            shown = parsed.filter->channels();
            args = args.mid(2);
        }
    }
    if (args.isEmpty()) {
        std::fprintf(stderr, "usage: corvane-trend-bench [--screenshot OUT.png [--whole]] FILE.kss...\n");
        return 2;
    }
    QTextStream out(stdout);

    struct OpenFailure : corvane::SessionHooks {
        bool failed = false;
        void openError(const std::string& path, int, const std::string& reason) override
        {
            std::fprintf(stderr, "corvane-trend-bench: %s: %s\n", path.c_str(), reason.c_str());
            failed = true;
        }
    } hooks;
    corvane::Session session;
    session.setHooks(&hooks);
    session.setLogEnabled(false);
    session.setSeriesEnabled(true);
    std::vector<std::string> files;
    for (const QString& a : args) files.push_back(QFile::encodeName(a).toStdString());
    QElapsedTimer clock;
    clock.start();
    session.openFiles(files);
    if (hooks.failed) return 1;
    const SeriesStore& store = session.series();
    out << "capture: " << store.frameCount() << " frames with samples, " << store.sampleCount() << " samples, read in "
        << clock.elapsed() << " ms\n";

    TrendWindow w(store);
    w.resize(1400, 800);
    w.show();
    if (!QTest::qWaitForWindowExposed(&w)) std::fprintf(stderr, "corvane-trend-bench: window not exposed\n");
    const std::vector<int> ten = busiestChannels(store, 10);
    std::int64_t plotted = 0;
    for (const int c : ten) plotted += store.sampleCount(c);

    clock.restart();
    w.setTicked(ten, true);
    w.plot()->repaint();
    const double firstDraw = static_cast<double>(clock.nsecsElapsed()) / 1e6;
    out << "ten channels ticked (" << plotted << " samples, " << w.plot()->stripCount() << " strips, "
        << w.plot()->shownCount() << " on screen): on screen after " << firstDraw << " ms, of which the replot "
        << w.plot()->replotTime() << " ms\n";

    if (!screenshot.isEmpty()) {
        // Over the first two passes, the cursor in the second; or over the whole run.
        w.setTicked(ten, false);
        w.setTicked(shown, true);
        corvane::SeriesSample first;
        SeriesStore::Cursor cursor = store.samples();
        while (cursor.next(first) && !first.time) {
        }
        const double start = first.time ? static_cast<double>(*first.time) - 600 : w.plot()->xAxis->range().lower;
        if (whole) {
            // The cursor in the middle of the run, at the last sample before it.
            const QCPRange all = w.plot()->xAxis->range();
            w.moveCursorTo(all.center());
        } else {
            w.plot()->xAxis->setRange(start, start + 2 * 3600.0);
            w.plot()->replot();
            w.moveCursorTo(start + 6600);
        }
        QTest::qWait(50);
        const bool saved = w.grab().save(screenshot, "PNG");
        out << (saved ? "screenshot written: " : "screenshot could not be written: ") << screenshot << "\n";
        return saved ? 0 : 1;
    }

    const double all = w.plot()->xAxis->range().size();
    struct Zoom {
        const char* name;
        double span;
    };
    for (const Zoom z :
         {Zoom{"whole run", all}, Zoom{"one week", 7 * 86400.0}, Zoom{"one day", 86400.0}, Zoom{"one pass", 900.0}}) {
        PanFigures f = pan(w, z.span);
        out << "pan, " << z.name << ": replot median " << f.replot.median() << " ms, slowest " << f.replot.max()
            << " ms; whole step median " << f.step.median() << " ms, slowest " << f.step.max() << " ms\n";
    }

    w.fitAll();
    Figures cursor;
    const QCPRange range = w.plot()->xAxis->range();
    for (int i = 0; i < 200; ++i) {
        clock.restart();
        w.moveCursorTo(range.lower + range.size() * i / 200);
        cursor.ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    out << "cursor move (readout and cursor layer): median " << cursor.median() << " ms, slowest " << cursor.max()
        << " ms\n";

    Figures refresh;
    for (int i = 0; i < 5; ++i) {
        clock.restart();
        w.refresh();
        refresh.ms.push_back(static_cast<double>(clock.nsecsElapsed()) / 1e6);
    }
    out << "refresh with ten ticked: median " << refresh.median() << " ms\n";
    return 0;
}
