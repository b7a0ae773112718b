// corvane-forward-bench: "File > Forward capture..." in the window, measured
// (QT_QPA_PLATFORM=offscreen).
//
//   corvane-forward-bench CAPTURE.kss
//
// Forwarding is on, to a server on a loopback port where nothing listens, so that every
// frame goes into the spool and stays there; settings and spool live in a temporary home.
// Says how long the run took, how many frames it spooled, and the longest gap between two
// turns of the window's event loop (a zero-interval timer's ticks) while it ran: how long
// the window did not answer at most.

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>
#include <cstdio>

#include "MainWindow.h"
#include "StationForwarding.h"

using namespace corvane;
using namespace corvane::ui;

int main(int argc, char** argv)
{
    QTemporaryDir home;
    qputenv("HOME", QFile::encodeName(home.path()));
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
    qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath(QStringLiteral("data"))));
    QApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: corvane-forward-bench CAPTURE.kss\n");
        return 2;
    }
    MainWindow::Options options;
    options.programDir = home.path();
    MainWindow window(options);
    window.show();
    auto* forwarding = new StationForwarding(window);
    StationSettings station;
    station.callsign = QStringLiteral("DL1ABC");
    station.latitude = 49.73145;
    station.longitude = 8.95564;
    station.noradId = 43017;
    station.serverUrl = QStringLiteral("http://127.0.0.1:9/api/telemetry/");
    station.forwarding = true;
    forwarding->apply(station);
    if (!forwarding->isForwarding()) {
        std::fprintf(stderr, "forwarding did not start: %s\n", qPrintable(forwarding->message()));
        return 1;
    }
    QCoreApplication::processEvents();

    QElapsedTimer sinceTick;
    qint64 longestGap = 0;
    QTimer tick;
    tick.setInterval(0);
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (sinceTick.isValid()) longestGap = std::max(longestGap, sinceTick.elapsed());
        sinceTick.restart();
    });
    QElapsedTimer run;
    QTimer::singleShot(0, [&] {
        tick.start();
        sinceTick.restart();
        run.start();
        forwarding->forwardCaptures({QFile::decodeName(argv[1])});
        // The gap that ends with the run counts too.
        longestGap = std::max(longestGap, sinceTick.elapsed());
        const qint64 ms = run.elapsed();
        std::printf("run %lld ms, longest event-loop gap %lld ms\n%s\n", static_cast<long long>(ms),
                    static_cast<long long>(longestGap), qPrintable(forwarding->message()));
        std::fflush(stdout);
        app.quit();
    });
    return app.exec();
}
