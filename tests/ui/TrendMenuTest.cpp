// The time series in the main window: "View > Trends..." and "TLM File > Export time
// series...", driven as the user drives them with the save dialog answered by a script, and
// the trend window kept with the run, also while frames arrive live.

#include <QAction>
#include <QApplication>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QSignalSpy>
#include <QTest>
#include <QTreeWidgetItem>

#include "Session.h"
#include "TestFrames.h"
#include "TrendFollower.h"
#include "TrendPlot.h"
#include "TrendWindow.h"
#include "UiTestSupport.h"

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::ui::testing;

namespace {

constexpr int kSamplesColumn = 2;

QString samplesShown(const TrendWindow* w, int channel) { return w->itemOf(channel)->text(kSamplesColumn); }

// The series as corvane-decode writes it for the same captures: what every export of the
// window must equal.
QByteArray decoderSeries(const QStringList& captures, const QString& channels = {})
{
    QStringList args{QStringLiteral("--series"), QStringLiteral("-")};
    if (!channels.isEmpty()) args << QStringLiteral("--channels") << channels;
    return runDecoder(args + captures);
}

int rowsOf(const QByteArray& csv) { return static_cast<int>(csv.count("\r\n")) - 1; }

}  // namespace

class TrendMenuTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void menusAndShortcut();
    void trendsOpenOnceAndFollowEachOpenRun();
    void exportBeforeAnyRun();
    void exportWritesEveryChannelOrTheTickedOnes();
    void exportCancelledOrRefused();
    void trendExportsNeverReplaceACaptureOfTheRun();
    void liveFramesReachThePlotAtMostOncePerInterval();
    void closingTheMainWindowClosesTheTrends();

private:
    QTemporaryDir dir_;
    QString passA_, passB_;
    ScriptedUser user_;
    std::unique_ptr<MainWindow> w_;
};

void TrendMenuTest::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(dir_.isValid());
    // The trend window remembers its ticks in the user's settings: these go to a folder of
    // the test's own, so that no run sees another's, and the user's own stay untouched.
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir_.filePath(QStringLiteral("config"))));
    QDir(dir_.path()).mkpath(QStringLiteral("pass"));
    passA_ = generateCapture(
        dir_.filePath(QStringLiteral("pass/a.kss")),
        {QStringLiteral("--seed"), QStringLiteral("1"), QStringLiteral("--frames"), QStringLiteral("150")});
    passB_ =
        generateCapture(dir_.filePath(QStringLiteral("pass/b.kss")),
                        {QStringLiteral("--seed"), QStringLiteral("2"), QStringLiteral("--frames"),
                         QStringLiteral("1200"), QStringLiteral("--start"), QStringLiteral("2017-06-27 18:00:00")});
}

void TrendMenuTest::init()
{
    // Each case starts as a first start of the program: nothing remembered.
    QDir(dir_.filePath(QStringLiteral("config"))).removeRecursively();
    user_ = ScriptedUser();
    w_ = makeWindow(user_, dir_.path());
}

void TrendMenuTest::cleanup() { w_.reset(); }

void TrendMenuTest::menusAndShortcut()
{
    // The texts as shown: "&" marks the letter of a mnemonic.
    auto shown = [](const QAction* a) { return QString(a->text()).remove(QLatin1Char('&')); };
    QStringList bar;
    for (QAction* a : w_->menuBar()->actions()) bar << shown(a);
    QCOMPARE(bar, (QStringList{QStringLiteral("File"), QStringLiteral("TLM File"), QStringLiteral("View"),
                               QStringLiteral("Info")}));
    QCOMPARE(shown(w_->MnuTrends()), QStringLiteral("Trends..."));
    QCOMPARE(w_->MnuTrends()->shortcut(), QKeySequence(QStringLiteral("Ctrl+T")));
    const QList<QAction*> reports = w_->findChild<QMenu*>(QStringLiteral("MnuSettings"))->actions();
    QCOMPARE(reports.back(), w_->ExportSeries());
    QCOMPARE(shown(w_->ExportSeries()), QStringLiteral("Export time series..."));

    // The shortcut works from the main window.
    QVERIFY(!w_->Trends());
    w_->activateWindow();
    QTest::keyClick(w_.get(), Qt::Key_T, Qt::ControlModifier);
    QVERIFY(w_->Trends());
    QVERIFY(QTest::qWaitForWindowExposed(w_->Trends()));
}

// One trend window however often it is asked for; its channel counts and plot follow each
// Open run, and the view fits the new run.
void TrendMenuTest::trendsOpenOnceAndFollowEachOpenRun()
{
    w_->openCaptureFiles({passA_});
    w_->MnuTrends()->trigger();
    TrendWindow* trends = w_->Trends();
    QVERIFY(trends);
    QVERIFY(QTest::qWaitForWindowExposed(trends));
    const int inA = rowsOf(decoderSeries({passA_}, QStringLiteral("888")));
    QVERIFY(inA > 10);
    QCOMPARE(samplesShown(trends, 888), QString::number(inA));
    trends->setTicked(888, true);
    QCOMPARE(trends->graphOf(888)->dataCount(), inA);  // one pass: no gap point

    w_->openCaptureFiles({passB_});
    const int inB = rowsOf(decoderSeries({passB_}, QStringLiteral("888")));
    QCOMPARE(samplesShown(trends, 888), QString::number(inB));
    QCOMPARE(trends->tickedChannels(), std::vector<int>{888});
    QVERIFY(trends->followsRun());
    QCOMPARE(trends->plot()->xAxis->range().lower > 1498521600, true);  // after 2017-06-27 00:00 UTC

    w_->MnuTrends()->trigger();
    QCOMPARE(w_->Trends(), trends);
    QCOMPARE(w_->findChildren<TrendWindow*>().size(), 1);
}

void TrendMenuTest::exportBeforeAnyRun()
{
    w_->ExportSeries()->trigger();
    QCOMPARE(w_->Text4()->text(), QStringLiteral("no input file"));
    QVERIFY(user_.saveTitles.isEmpty());
}

// Without an open trend window (or with nothing ticked in it) every channel; with ticks, the
// ticked ones. The file equals corvane-decode's for the same run, and the status line says so
// as the reports' does.
void TrendMenuTest::exportWritesEveryChannelOrTheTickedOnes()
{
    w_->openCaptureFiles({passB_, passA_});
    const QString all = dir_.filePath(QStringLiteral("all.csv"));
    user_.savePaths.push_back(all);
    w_->ExportSeries()->trigger();
    QCOMPARE(user_.saveTitles.back(), QStringLiteral("Export time series (all channels)"));
    QCOMPARE(user_.saveSuggestions.back(), dir_.filePath(QStringLiteral("pass/b-series.csv")));
    QCOMPARE(w_->Text4()->text(), all + QStringLiteral(" has been written"));
    QCOMPARE(readAll(all), decoderSeries({passA_, passB_}));

    w_->MnuTrends()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(w_->Trends()));
    w_->ExportSeries()->trigger();  // nothing ticked yet: all channels, and cancelled
    QCOMPARE(user_.saveTitles.back(), QStringLiteral("Export time series (all channels)"));
    w_->Trends()->setTicked({959, 888}, true);
    const QString ticked = dir_.filePath(QStringLiteral("ticked"));  // no ending: ".csv" is added
    user_.savePaths.push_back(ticked);
    w_->ExportSeries()->trigger();
    QCOMPARE(user_.saveTitles.back(), QStringLiteral("Export time series (2 ticked channels)"));
    QCOMPARE(w_->Text4()->text(), ticked + QStringLiteral(".csv has been written"));
    QCOMPARE(readAll(ticked + QStringLiteral(".csv")), decoderSeries({passA_, passB_}, QStringLiteral("888,959")));

    // A closed trend window ticks nothing.
    w_->Trends()->close();
    user_.savePaths.push_back(all);
    w_->ExportSeries()->trigger();
    QCOMPARE(user_.saveTitles.back(), QStringLiteral("Export time series (all channels)"));
}

void TrendMenuTest::exportCancelledOrRefused()
{
    w_->openCaptureFiles({passA_, passB_});
    const QString status = w_->Text4()->text();
    w_->ExportSeries()->trigger();  // cancelled
    QCOMPARE(user_.saveTitles.size(), 1);
    QCOMPARE(w_->Text4()->text(), status);

    const QByteArray before = readAll(passA_);
    user_.savePaths.push_back(passA_);
    w_->ExportSeries()->trigger();
    QCOMPARE(w_->Text4()->text(), passA_ + QStringLiteral(" could not be written: it is a capture file"));
    QCOMPARE(readAll(passA_), before);
}

void TrendMenuTest::trendExportsNeverReplaceACaptureOfTheRun()
{
    w_->openCaptureFiles({passA_, passB_});
    w_->MnuTrends()->trigger();
    w_->Trends()->setTicked(888, true);
    const QByteArray before = readAll(passA_);
    const WriteOutcome out = w_->Trends()->exportSeries(passA_);
    QVERIFY(!out.ok);
    QCOMPARE(QString::fromStdString(out.reason), QStringLiteral("it is a capture file"));
    QCOMPARE(readAll(passA_), before);
    user_.messages.clear();
}

// Frames handed to the session one by one, as a live link does: the trend window shows them
// after the follower's next look, once for a burst, and never once per frame; the capture
// being recorded is one its exports never replace.
void TrendMenuTest::liveFramesReachThePlotAtMostOncePerInterval()
{
    using namespace corvane::testing;
    Session session;
    session.setSeriesEnabled(true);
    const QString recording = dir_.filePath(QStringLiteral("live.kss"));
    QFile(recording).open(QIODevice::WriteOnly);
    session.beginLiveRun(QFile::encodeName(recording).toStdString());

    TrendWindow::Options options;
    options.seams = user_.seams();
    TrendWindow trends(session.series(), options);
    trends.show();
    QVERIFY(QTest::qWaitForWindowExposed(&trends));
    trends.setTicked(895, true);
    TrendFollower follower(session);
    follower.setInterval(250);
    QSignalSpy followed(&follower, &TrendFollower::followed);
    follower.setWindow(&trends);
    QCOMPARE(followed.count(), 1);
    QCOMPARE(samplesShown(&trends, 895), QStringLiteral("0"));

    session.handleFrame(timestampFrame("2017-06-26 16:00:00"));
    for (int i = 1; i <= 20; ++i) {
        session.handleFrame(rebootCount(static_cast<std::uint16_t>(i)));
        QCoreApplication::processEvents();
    }
    QVERIFY(followed.count() <= 2);
    QVERIFY(followed.wait(5000) || followed.count() >= 2);
    QTRY_COMPARE(samplesShown(&trends, 895), QStringLiteral("20"));
    QCOMPARE(trends.graphOf(895)->dataCount(), 20);
    QCOMPARE(trends.graphOf(895)->data()->at(19)->value, 20.0);

    // Nothing new: nothing read again.
    const int settled = static_cast<int>(followed.count());
    QVERIFY(!followed.wait(400));
    QCOMPARE(followed.count(), settled);

    const WriteOutcome out = trends.exportSeries(recording);
    QVERIFY(!out.ok);
    QCOMPARE(QString::fromStdString(out.reason), QStringLiteral("it is a capture file"));
    follower.setWindow(nullptr);
}

void TrendMenuTest::closingTheMainWindowClosesTheTrends()
{
    w_->MnuTrends()->trigger();
    QVERIFY(QTest::qWaitForWindowExposed(w_->Trends()));
    w_->close();
    QVERIFY(!w_->Trends()->isVisible());
}

QTEST_MAIN(TrendMenuTest)
#include "TrendMenuTest.moc"
