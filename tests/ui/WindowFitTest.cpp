// The real window on screens of several sizes and scales. The offscreen platform takes its
// screen from a configuration file once, at start-up, so each screen is a process of its own:
// this program, started again as a probe, shows the window and says where everything is.

#include <QApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QMenuBar>
#include <QProcess>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <cstdio>

#include "StationForwarding.h"
#include "UiTestSupport.h"

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::ui::testing;

namespace {

QJsonArray rect(const QRect& r) { return {r.x(), r.y(), r.width(), r.height()}; }
QRect rect(const QJsonValue& v)
{
    const QJsonArray a = v.toArray();
    return {a[0].toInt(), a[1].toInt(), a[2].toInt(), a[3].toInt()};
}

QJsonObject bar(const QScrollBar* b) { return {{"visible", b->isVisible()}, {"maximum", b->maximum()}}; }

// The probe: the window as a user gets it on this screen.
int probe(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir programDir;
    ScriptedUser user;
    const bool forwardingOn = qEnvironmentVariableIsSet("CORVANE_WINDOW_FIT_FORWARDING");
    std::unique_ptr<MainWindow> w;
    StationForwarding* forwarding = nullptr;
    if (forwardingOn) {
        // As the program makes it: forwarding set up before the window is shown, on, to a
        // server that is not there; the counts are shown, nothing goes out.
        MainWindow::Options options;
        options.programDir = programDir.path();
        options.seams = user.seams();
        w = std::make_unique<MainWindow>(options);
        forwarding = new StationForwarding(*w);
        StationSettings station;
        station.callsign = QStringLiteral("DL1ABC");
        station.latitude = 49.73145;
        station.longitude = 8.95564;
        station.noradId = 43017;
        station.serverUrl = QStringLiteral("http://127.0.0.1:9/api/telemetry/");
        station.forwarding = true;
        forwarding->apply(station);
        if (!forwarding->isForwarding()) return 3;
        w->show();
        if (!QTest::qWaitForWindowExposed(w.get())) return 4;
        QCoreApplication::processEvents();
    } else {
        w = makeWindow(user, programDir.path());
    }
    QScrollArea* area = w->clientScroller();
    const QRect available = w->screen()->availableGeometry();
    QJsonObject facts{
        {"available", rect(available)},
        {"frame", rect(w->frameGeometry())},
        {"geometry", rect(w->geometry())},
        {"menuBar", rect(QRect(w->menuBar()->mapToGlobal(QPoint(0, 0)), w->menuBar()->size()))},
        {"client", rect(w->clientArea()->rect())},
        {"viewport", rect(area->viewport()->rect())},
        {"horizontal", bar(area->horizontalScrollBar())},
        {"vertical", bar(area->verticalScrollBar())},
    };
    // The status row as the window opens, before anything scrolls.
    const QRect viewportAtStart(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
    bool rowShown = true;
    for (const QWidget* part : {static_cast<const QWidget*>(w->Text4()), static_cast<const QWidget*>(w->Text2()),
                                static_cast<const QWidget*>(w->HScroll1())}) {
        const QRect r(part->mapToGlobal(QPoint(0, 0)), part->size());
        rowShown = rowShown && viewportAtStart.contains(r) && available.contains(r);
    }
    facts.insert("statusRowShown", rowShown);
    if (forwarding) {
        // The counts whole on the menu bar, right of its titles.
        const QLabel* counts = forwarding->countsLabel();
        const QRect shown(counts->mapToGlobal(QPoint(0, 0)), counts->size());
        const QRect bar(w->menuBar()->mapToGlobal(QPoint(0, 0)), w->menuBar()->size());
        const QList<QAction*> titles = w->menuBar()->actions();
        const int titlesEnd = bar.left() + w->menuBar()->actionGeometry(titles.back()).right();
        facts.insert("countsShown", counts->isVisible() && bar.contains(shown) && shown.left() > titlesEnd &&
                                        shown.width() >= counts->sizeHint().width());
    }
    // The bottom bar, scrolled into view as the keyboard focus does.
    area->ensureWidgetVisible(w->HScroll1());
    const QRect scroller(w->HScroll1()->mapToGlobal(QPoint(0, 0)), w->HScroll1()->size());
    const QRect viewport(area->viewport()->mapToGlobal(QPoint(0, 0)), area->viewport()->size());
    facts.insert("scrollerInView", viewport.contains(scroller) && available.contains(scroller));
    std::fputs(QJsonDocument(facts).toJson(QJsonDocument::Compact).constData(), stdout);
    return 0;
}

}  // namespace

class WindowFitTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void fitsTheScreen_data();
    void fitsTheScreen();

private:
    QTemporaryDir dir_;
};

void WindowFitTest::initTestCase() { QVERIFY(dir_.isValid()); }

void WindowFitTest::fitsTheScreen_data()
{
    QTest::addColumn<QSize>("screen");  // in pixels
    QTest::addColumn<int>("scale");
    QTest::addColumn<bool>("wide");        // the client area needs the horizontal scroll bar
    QTest::addColumn<bool>("tall");        // and the vertical one
    QTest::addColumn<bool>("forwarding");  // its counts shown
    // clang-format off
    QTest::newRow("1920x1080")               << QSize(1920, 1080) << 1 << false << false << false;
    QTest::newRow("1366x768")                << QSize(1366, 768)  << 1 << false << true  << false;
    QTest::newRow("1024x600")                << QSize(1024, 600)  << 1 << false << true  << false;
    QTest::newRow("1280x1024 scaled 2")      << QSize(1280, 1024) << 2 << true  << true  << false;
    QTest::newRow("1920x1080 scaled 2")      << QSize(1920, 1080) << 2 << false << true  << false;
    QTest::newRow("1280x1024")               << QSize(1280, 1024) << 1 << false << false << false;
    QTest::newRow("1280x1024 forwarding")    << QSize(1280, 1024) << 1 << false << false << true;
    QTest::newRow("1366x768 forwarding")     << QSize(1366, 768)  << 1 << false << true  << true;
    // clang-format on
}

void WindowFitTest::fitsTheScreen()
{
    QFETCH(QSize, screen);
    QFETCH(int, scale);
    QFETCH(bool, wide);
    QFETCH(bool, tall);
    QFETCH(bool, forwarding);
    const QString config = dir_.filePath(QStringLiteral("screen-%1x%2.json").arg(screen.width()).arg(screen.height()));
    QFile file(config);
    QVERIFY(file.open(QIODevice::WriteOnly));
    const QJsonObject display{{"name", "probe"},
                              {"x", 0},
                              {"y", 0},
                              {"width", screen.width()},
                              {"height", screen.height()},
                              {"logicalDpi", 96},
                              {"logicalBaseDpi", 96},
                              {"dpr", 1}};
    file.write(QJsonDocument(QJsonObject{{"screens", QJsonArray{display}}}).toJson());
    file.close();

    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen:configfile=") + config);
    env.insert(QStringLiteral("QT_SCALE_FACTOR"), QString::number(scale));
    env.insert(QStringLiteral("CORVANE_WINDOW_FIT_PROBE"), QStringLiteral("1"));
    if (forwarding) {
        // The forwarder's spool in a home of the test's own.
        env.insert(QStringLiteral("CORVANE_WINDOW_FIT_FORWARDING"), QStringLiteral("1"));
        env.insert(QStringLiteral("HOME"), dir_.path());
        env.insert(QStringLiteral("XDG_DATA_HOME"), dir_.filePath(QStringLiteral("data")));
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), dir_.filePath(QStringLiteral("config")));
    }
    probe.setProcessEnvironment(env);
    probe.start(QCoreApplication::applicationFilePath(), {});
    QVERIFY(probe.waitForFinished(60000));
    QCOMPARE(probe.exitCode(), 0);
    const QJsonObject facts = QJsonDocument::fromJson(probe.readAllStandardOutput()).object();
    QVERIFY2(!facts.isEmpty(), probe.readAllStandardError().constData());

    const QRect available = rect(facts["available"]);
    QCOMPARE(available, QRect(QPoint(0, 0), screen / scale));
    // Title and menus on the screen, the whole window with them.
    const QRect frame = rect(facts["frame"]);
    QVERIFY2(
        available.contains(frame),
        qPrintable(
            QStringLiteral("frame %1,%2 %3x%4").arg(frame.x()).arg(frame.y()).arg(frame.width()).arg(frame.height())));
    QVERIFY(available.contains(rect(facts["menuBar"])));
    // The client area keeps its size, and every part of it can be scrolled into view.
    const QRect client = rect(facts["client"]), viewport = rect(facts["viewport"]);
    QCOMPARE(client.size(), QSize(702, 767));
    const QJsonObject horizontal = facts["horizontal"].toObject(), vertical = facts["vertical"].toObject();
    QCOMPARE(horizontal["visible"].toBool(), wide);
    QCOMPARE(vertical["visible"].toBool(), tall);
    QCOMPARE(horizontal["maximum"].toInt(), std::max(0, client.width() - viewport.width()));
    QCOMPARE(vertical["maximum"].toInt(), std::max(0, client.height() - viewport.height()));
    QVERIFY(facts["scrollerInView"].toBool());
    // Where the whole client area fits, the status row is seen without scrolling.
    if (!tall) QVERIFY(facts["statusRowShown"].toBool());
    if (forwarding) QVERIFY(facts["countsShown"].toBool());
    if (!wide && !tall) {
        // The natural size, centred.
        QCOMPARE(viewport.size(), client.size());
        QVERIFY(std::abs(frame.center().x() - available.center().x()) <= 1);
        QVERIFY(std::abs(frame.center().y() - available.center().y()) <= 1);
    } else {
        // As large as the screen allows in the direction that is cut.
        if (tall) QCOMPARE(frame.height(), available.height());
        if (wide) QCOMPARE(frame.width(), available.width());
    }
}

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsSet("CORVANE_WINDOW_FIT_PROBE")) return probe(argc, argv);
    QCoreApplication app(argc, argv);
    WindowFitTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "WindowFitTest.moc"
