// "Station..." and forwarding from the window: the dialog's checks as the user types, where it
// keeps the settings, and the window forwarding a capture to a real HTTP server in this
// process, with its counts and troubles at the end of the menu bar. The settings and the spool live
// in a temporary home of the test's own.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <memory>

#include "LiveController.h"
#include "LiveForwardLock.h"
#include "MainWindow.h"
#include "Spool.h"
#include "StationDialog.h"
#include "StationForwarding.h"
#include "StationTestSupport.h"
#include "TestHttpServer.h"
#include "TestSupport.h"
#include "UiTestSupport.h"

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::ui::testing;
using corvane::test::HttpAnswer;
using corvane::test::TestHttpServer;
using corvane::test::waitUntil;
using corvane::testing::FakeTnc;

Q_DECLARE_METATYPE(corvane::StationField)

namespace {

QString configHome() { return QString::fromLocal8Bit(qgetenv("XDG_CONFIG_HOME")); }

// Every field sound, forwarding off.
void typeGoodStation(StationDialog& d, const QString& url = QStringLiteral("https://db.satnogs.org/api/telemetry/"))
{
    d.field(StationField::Callsign)->setText(QStringLiteral("DL1ABC/P"));
    d.field(StationField::Latitude)->setText(QStringLiteral("49.73145"));
    d.field(StationField::Longitude)->setText(QStringLiteral("8.95564W"));
    d.field(StationField::NoradId)->setText(QStringLiteral("43017"));
    d.field(StationField::ServerUrl)->setText(url);
}

QStringList shownProblems(const StationDialog& d)
{
    QStringList shown;
    for (const StationField f : {StationField::Callsign, StationField::Latitude, StationField::Longitude,
                                 StationField::NoradId, StationField::ServerUrl})
        if (d.problem(f)->isVisibleTo(const_cast<StationDialog*>(&d))) shown << d.problem(f)->text();
    return shown;
}

}  // namespace

class StationForwardingTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void fieldChecks_data();
    void fieldChecks();
    void forwardingOnAsksForEveryField();
    void aMessageGoesWhenTheTextIsMended();
    void okKeepsTheSettingsInTheStandardPlace();
    void aFailedSaveSaysWhyAndStaysOpen();

    void forwardingFromTheWindow();
    void openingACaptureDoesNotForwardIt();
    void aRefusalIsSaidInTheStatusBar();
    void aPassingTroubleLeavesTheStatusBar();
    void liveFramesGoOutAsTheyCome();
    void anotherProgramForwardingTheStationIsNamed();
    void forwardingABigCaptureAnswersAndStopsOnEsc();

private:
    // The window with forwarding as the program sets it up, on this test's server.
    void makeForwardingWindow();
    void turnForwardingOn(const QString& url);

    QTemporaryDir dir_;
    QString pass_;
    ScriptedUser user_;
    std::unique_ptr<MainWindow> w_;
    StationForwarding* forwarding_ = nullptr;
    QStringList chosen_;
    std::unique_ptr<TestHttpServer> server_;
};

void StationForwardingTest::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(dir_.isValid());
    pass_ = generateCapture(dir_.filePath(QStringLiteral("pass.kss")),
                            {QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--frames"),
                             QStringLiteral("20"), QStringLiteral("--untimed")});
}

void StationForwardingTest::init()
{
    QDir(configHome()).removeRecursively();
    QDir(QString::fromLocal8Bit(qgetenv("XDG_DATA_HOME"))).removeRecursively();
    server_ = std::make_unique<TestHttpServer>();
    QVERIFY(server_->listen());
}

void StationForwardingTest::cleanup()
{
    w_.reset();  // the forwarding goes with its window
    forwarding_ = nullptr;
    server_.reset();
}

// ---------------------------------------------------------------- the dialog

void StationForwardingTest::fieldChecks_data()
{
    QTest::addColumn<StationField>("field");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("message");  // empty: the text is fine

    const auto row = [](const char* name, StationField f, const char* text, const char* message) {
        QTest::newRow(name) << f << QString::fromUtf8(text) << QString::fromUtf8(message);
    };
    // clang-format off
    row("callsign with a blank",   StationField::Callsign,  "DL1 ABC",  "The callsign \"DL1 ABC\" may hold only letters A to Z, digits, - and /.");
    row("callsign too short",      StationField::Callsign,  "DL",       "The callsign must have 3 to 20 characters.");
    row("callsign with a suffix",  StationField::Callsign,  "EA8/DL1ABC/P", "");
    row("latitude past the pole",  StationField::Latitude,  "90.5",     "The latitude must lie between -90 and 90 degrees.");
    row("latitude with a comma",   StationField::Latitude,  "49,7",     "The latitude must be written in decimal degrees with a point, such as 49.73145 or 49.73145N.");
    row("latitude south",          StationField::Latitude,  "33.9S",    "");
    row("longitude past 180",      StationField::Longitude, "-180.01",  "The longitude must lie between -180 and 180 degrees.");
    row("NORAD ID with a letter",  StationField::NoradId,   "4301a",    "The NORAD ID must be a whole number, such as 43017.");
    row("NORAD ID zero",           StationField::NoradId,   "0",        "The NORAD ID must be a whole number from 1 to 999999999.");
    row("server over ftp",         StationField::ServerUrl, "ftp://db.satnogs.org/", "The server URL must be an http:// or https:// address.");
    row("server over plain http",  StationField::ServerUrl, "http://127.0.0.1:8080/api/telemetry/", "");
    // clang-format on
}

// Each field says what is wrong with it, and only it, whole; OK waits until it is mended. No
// field, nor the forwarding box, moves as the message comes.
void StationForwardingTest::fieldChecks()
{
    QFETCH(StationField, field);
    QFETCH(QString, text);
    QFETCH(QString, message);
    for (const bool forwardingOn : {false, true}) {
        StationDialog d(StationSettings{});
        typeGoodStation(d);
        d.forwarding()->setChecked(forwardingOn);
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        auto places = [&] {
            QList<QRect> rects;
            for (const StationField f : {StationField::Callsign, StationField::Latitude, StationField::Longitude,
                                         StationField::NoradId, StationField::ServerUrl})
                rects << d.field(f)->geometry();
            return rects << d.forwarding()->geometry();
        };
        const QList<QRect> before = places();
        d.field(field)->setText(text);
        QCoreApplication::processEvents();
        QCOMPARE(shownProblems(d), message.isEmpty() ? QStringList() : QStringList{message});
        QCOMPARE(d.problem(field)->text(), message);
        QCOMPARE(d.okButton()->isEnabled(), message.isEmpty());
        QCOMPARE(places(), before);
        const QLabel* problem = d.problem(field);
        QVERIFY2(
            problem->heightForWidth(problem->width()) <= problem->height(),
            qPrintable(
                QStringLiteral("%1 px for %2").arg(problem->height()).arg(problem->heightForWidth(problem->width()))));
    }
}

void StationForwardingTest::forwardingOnAsksForEveryField()
{
    StationDialog d(StationSettings{});
    QCOMPARE(shownProblems(d), QStringList());
    QVERIFY(d.okButton()->isEnabled());  // settings may be kept half done while forwarding is off
    d.forwarding()->setChecked(true);
    QCOMPARE(shownProblems(d),
             (QStringList{QStringLiteral("Set the station's callsign."), QStringLiteral("Set the station's latitude."),
                          QStringLiteral("Set the station's longitude."),
                          QStringLiteral("Set the NORAD ID of the satellite: frames are not forwarded without it."),
                          QStringLiteral("Set the URL of the SiDS server.")}));
    QVERIFY(!d.okButton()->isEnabled());
    QCOMPARE(d.field(StationField::ServerUrl)->placeholderText(),
             QStringLiteral("https://db.satnogs.org/api/telemetry/"));
}

void StationForwardingTest::aMessageGoesWhenTheTextIsMended()
{
    StationDialog d(StationSettings{});
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    typeGoodStation(d);
    QLineEdit* latitude = d.field(StationField::Latitude);
    latitude->clear();
    QTest::keyClicks(latitude, QStringLiteral("91"));
    QVERIFY(d.problem(StationField::Latitude)->isVisible());
    QVERIFY(!d.okButton()->isEnabled());
    QTest::keyClick(latitude, Qt::Key_Backspace);
    QVERIFY(!d.problem(StationField::Latitude)->isVisible());
    QVERIFY(d.okButton()->isEnabled());
    QCOMPARE(d.settings().latitude, std::optional<double>(9.0));
}

void StationForwardingTest::okKeepsTheSettingsInTheStandardPlace()
{
    StationDialog d(StationSettings{});
    QSignalSpy saved(&d, &StationDialog::saved);
    typeGoodStation(d);
    d.forwarding()->setChecked(true);
    d.okButton()->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(saved.count(), 1);

    QVERIFY(QFile::exists(configHome() + QStringLiteral("/corvane/station.conf")));
    const StationSettings kept = loadStationSettings();
    QCOMPARE(kept.callsign, QStringLiteral("DL1ABC/P"));
    QCOMPARE(kept.latitude, std::optional<double>(49.73145));
    QCOMPARE(kept.longitude, std::optional<double>(-8.95564));
    QCOMPARE(kept.noradId, std::optional<qint64>(43017));
    QCOMPARE(kept.serverUrl, QStringLiteral("https://db.satnogs.org/api/telemetry/"));
    QVERIFY(kept.forwarding);

    // The next time the dialog shows what was kept.
    StationDialog again(kept);
    QCOMPARE(again.field(StationField::Longitude)->text(), QStringLiteral("-8.95564"));
    QCOMPARE(again.field(StationField::NoradId)->text(), QStringLiteral("43017"));
    QVERIFY(again.forwarding()->isChecked());
}

void StationForwardingTest::aFailedSaveSaysWhyAndStaysOpen()
{
    // A file where the settings folder belongs: no one, root included, can write there.
    QVERIFY(QDir().mkpath(configHome()));
    QFile blocker(configHome() + QStringLiteral("/corvane"));
    QVERIFY(blocker.open(QIODevice::WriteOnly));
    blocker.close();

    StationDialog d(StationSettings{});
    d.show();
    typeGoodStation(d);
    d.okButton()->click();
    QVERIFY(d.isVisible());
    QVERIFY(d.saveError()->isVisible());
    QVERIFY2(d.saveError()->text().startsWith(QStringLiteral("The station settings could not be written to ")),
             qPrintable(d.saveError()->text()));
    QVERIFY(QFile::remove(blocker.fileName()));

    // Typing again takes the old message away; a second OK keeps the settings.
    d.field(StationField::Callsign)->setText(QStringLiteral("DK0XYZ"));
    QVERIFY(!d.saveError()->isVisible());
    d.okButton()->click();
    QCOMPARE(d.result(), int(QDialog::Accepted));
    QCOMPARE(loadStationSettings().callsign, QStringLiteral("DK0XYZ"));
}

// ---------------------------------------------------------------- the window

void StationForwardingTest::makeForwardingWindow()
{
    w_ = makeWindow(user_, dir_.path());
    StationForwarding::Options options;
    options.forwarder.firstRetryDelay = std::chrono::milliseconds(20);
    options.forwarder.maxRetryDelay = std::chrono::milliseconds(80);
    options.chooseCaptures = [this](QWidget*) { return chosen_; };
    forwarding_ = new StationForwarding(*w_, options);
}

void StationForwardingTest::turnForwardingOn(const QString& url)
{
    forwarding_->stationAction()->trigger();
    StationDialog* d = forwarding_->stationDialog();
    QVERIFY(d && d->isVisible());
    typeGoodStation(*d, url);
    d->forwarding()->setChecked(true);
    d->okButton()->click();
    QVERIFY(forwarding_->isForwarding());
}

void StationForwardingTest::forwardingFromTheWindow()
{
    makeForwardingWindow();
    QVERIFY(!forwarding_->statusArea()->isVisible());
    QVERIFY(!forwarding_->forwardCaptureAction()->isEnabled());

    turnForwardingOn(server_->url());
    QVERIFY(forwarding_->statusArea()->isVisible());
    QCOMPARE(forwarding_->countsLabel()->text(), QStringLiteral("SiDS: 0 forwarded, 0 waiting, 0 rejected"));
    QVERIFY(forwarding_->forwardCaptureAction()->isEnabled());

    // The generator's first three frames come without timestamp frames: 17 go out.
    chosen_ = {pass_};
    forwarding_->forwardCaptureAction()->trigger();
    QCOMPARE(forwarding_->message(),
             QStringLiteral("pass.kss: 17 frames to forward, 3 without a readable timestamp not forwarded"));
    QVERIFY(waitUntil([&] {
        return forwarding_->countsLabel()->text() == QStringLiteral("SiDS: 17 forwarded, 0 waiting, 0 rejected");
    }));
    QCOMPARE(server_->requests.size(), std::size_t{17});
    QCOMPARE(server_->requests.front().field("source"), QByteArray("DL1ABC/P"));
    QCOMPARE(server_->requests.front().field("longitude"), QByteArray("8.95564W"));
    // Beside the window's own run: what it shows is untouched.
    QCOMPARE(w_->session().summary().dataFrames, 0);

    // Off again: the counts go, and with them the command.
    forwarding_->stationAction()->trigger();
    StationDialog* d = forwarding_->stationDialog();
    QVERIFY(d && d->isVisible());
    QVERIFY(d->forwarding()->isChecked());
    d->forwarding()->setChecked(false);
    d->okButton()->click();
    QVERIFY(!forwarding_->isForwarding());
    QVERIFY(!forwarding_->statusArea()->isVisible());
    QVERIFY(!forwarding_->forwardCaptureAction()->isEnabled());
    QVERIFY(!loadStationSettings().forwarding);
}

void StationForwardingTest::openingACaptureDoesNotForwardIt()
{
    makeForwardingWindow();
    turnForwardingOn(server_->url());
    w_->openCaptureFiles({pass_});
    QCOMPARE(w_->session().summary().dataFrames, 20);
    // Forwarding a frame spools it at once; none was.
    QCOMPARE(forwarding_->forwarder()->counts().waiting, 0);
    QCOMPARE(forwarding_->forwarder()->counts().forwarded, 0);
    QVERIFY(server_->requests.empty());
}

void StationForwardingTest::aRefusalIsSaidInTheStatusBar()
{
    server_->answer = [](const corvane::test::HttpRequest&, int) {
        return HttpAnswer::of(400, "Bad Request", "frame does not decode");
    };
    makeForwardingWindow();
    turnForwardingOn(server_->url());
    chosen_ = {pass_};
    forwarding_->forwardCaptureAction()->trigger();
    QVERIFY(waitUntil([&] {
        return forwarding_->countsLabel()->text() == QStringLiteral("SiDS: 0 forwarded, 0 waiting, 17 rejected");
    }));
    QVERIFY2(forwarding_->message().startsWith(QStringLiteral("The SiDS server ")) &&
                 forwarding_->message().contains(QStringLiteral("refused a frame: HTTP 400 Bad Request")),
             qPrintable(forwarding_->message()));
}

// The server busy for the first two requests: the trouble is said, and goes with the next
// delivery, while a refusal stays (above).
void StationForwardingTest::aPassingTroubleLeavesTheStatusBar()
{
    server_->answer = [](const corvane::test::HttpRequest&, int index) {
        return index < 2 ? HttpAnswer::of(503, "Service Unavailable") : HttpAnswer::created();
    };
    makeForwardingWindow();
    turnForwardingOn(server_->url());
    QSignalSpy problems(forwarding_->forwarder(), &SidsForwarder::problem);
    chosen_ = {pass_};
    forwarding_->forwardCaptureAction()->trigger();
    QVERIFY(waitUntil([&] { return !problems.isEmpty(); }));
    QVERIFY2(forwarding_->message().contains(QStringLiteral("did not take a frame: HTTP 503 Service Unavailable")),
             qPrintable(forwarding_->message()));
    QVERIFY(waitUntil([&] {
        return forwarding_->countsLabel()->text() == QStringLiteral("SiDS: 17 forwarded, 0 waiting, 0 rejected");
    }));
    QCOMPARE(forwarding_->message(), QString());
    QCOMPARE(problems.size(), 1);
}

// Every data frame the TNC hands over, in order, with its receive time and port; the frames
// the capture recorded into held already are not sent again.
void StationForwardingTest::liveFramesGoOutAsTheyCome()
{
    std::vector<corvane::testing::Bytes> frames = corvane::testing::generatedFrames("--escapes --frames 30", 5);
    QCOMPARE(frames.size(), std::size_t{30});
    for (std::size_t i = 0; i < frames.size(); i += 3) frames[i][0] = 0x20;  // port 2
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) { FakeTnc::sendInPieces(s, corvane::testing::kissStream(frames), 9); };
    const QString capture = dir_.filePath(QStringLiteral("live.kss"));
    QFile::remove(capture);
    QVERIFY(QFile::copy(pass_, capture));

    makeForwardingWindow();
    turnForwardingOn(server_->url());
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    QVERIFY(w_->receiveFrom({*parseTncEndpoint(QStringLiteral("127.0.0.1:%1").arg(port), nullptr), capture}));
    QVERIFY(waitUntil([&] {
        return forwarding_->countsLabel()->text() == QStringLiteral("SiDS: 30 forwarded, 0 waiting, 0 rejected");
    }));
    const qint64 after = QDateTime::currentMSecsSinceEpoch();
    w_->stopReceiving();
    QCOMPARE(w_->session().summary().dataFrames, 20 + 30);

    QCOMPARE(server_->requests.size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const corvane::test::HttpRequest& r = server_->requests[i];
        const QByteArray data(reinterpret_cast<const char*>(frames[i].data()) + 1,
                              static_cast<qsizetype>(frames[i].size()) - 1);
        QCOMPARE(r.field("frame"), data.toHex().toUpper());
        QCOMPARE(r.field("tncPort"), QByteArray(i % 3 == 0 ? "2" : "0"));
        const QByteArray stamp = r.field("timestamp");
        QVERIFY2(QRegularExpression(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}Z$"))
                     .match(QString::fromLatin1(stamp))
                     .hasMatch(),
                 stamp.constData());
        const qint64 ms = QDateTime::fromString(QString::fromLatin1(stamp), Qt::ISODateWithMs).toMSecsSinceEpoch();
        QVERIFY2(before <= ms && ms <= after, stamp.constData());
    }
}

// Another program forwards this station's live frames (here: a lock of the test's own, taken
// as that program takes it): the window receives and records the pass, forwards none of it,
// and says who does; once the other one has let go, the next reception forwards.
void StationForwardingTest::anotherProgramForwardingTheStationIsNamed()
{
    const std::vector<corvane::testing::Bytes> frames = corvane::testing::generatedFrames("--frames 12", 7);
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) { s->write(corvane::testing::kissStream(frames)); };
    const QString capture = dir_.filePath(QStringLiteral("held.kss"));
    QFile::remove(capture);

    makeForwardingWindow();
    turnForwardingOn(server_->url());
    LiveForwardLock other;
    QVERIFY(other.acquire(Spool::defaultDirectory(), forwarding_->settings()));
    const corvane::TncEndpoint tncAt = *parseTncEndpoint(QStringLiteral("127.0.0.1:%1").arg(port), nullptr);
    QVERIFY(w_->receiveFrom({tncAt, capture}));
    QVERIFY(waitUntil([&] { return w_->session().summary().dataFrames == 12; }));
    const QString said = forwarding_->message();
    QVERIFY2(said.contains(QStringLiteral("DL1ABC/P's live frames go to")), qPrintable(said));
    QVERIFY2(said.contains(QStringLiteral("(pid %1)").arg(QCoreApplication::applicationPid())), qPrintable(said));
    QTest::qWait(100);
    QCOMPARE(server_->requests.size(), std::size_t{0});
    w_->stopReceiving();
    QVERIFY(QFileInfo(capture).size() > 0);

    other.release();
    QVERIFY(w_->receiveFrom({tncAt, capture}));
    QVERIFY(waitUntil([&] {
        return forwarding_->countsLabel()->text() == QStringLiteral("SiDS: 12 forwarded, 0 waiting, 0 rejected");
    }));
    w_->stopReceiving();
}

// "Forward capture..." on a capture of 60,000 frames: the window answers all along (a timer
// ticks, the status line says how far), Esc stops it between two frames, and the frames spooled
// by then are all there is: the counts of the spool add up to the number the message gives.
void StationForwardingTest::forwardingABigCaptureAnswersAndStopsOnEsc()
{
    const QString big = generateCapture(
        dir_.filePath(QStringLiteral("big.kss")),
        {QStringLiteral("--seed"), QStringLiteral("4"), QStringLiteral("--frames"), QStringLiteral("60000")});
    makeForwardingWindow();
    turnForwardingOn(QStringLiteral("http://127.0.0.1:%1/").arg(corvane::testing::unusedPort()));
    w_->activateWindow();  // the window's keys are its own again after the dialog
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    // A 10 ms timer stands for the user: it counts how often the window answered, reads the
    // status line, and presses Esc once that says how far the run is.
    int ticks = 0;
    QStringList statusLines;
    bool escSent = false;
    const QRegularExpression progress(QStringLiteral("^\\d+ % of .*big\\.kss$"));
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        ++ticks;
        statusLines << w_->Text4()->text();
        if (!escSent && progress.match(statusLines.back()).hasMatch()) {
            escSent = true;
            QTest::keyClick(w_.get(), Qt::Key_Escape);
        }
    });
    tick.start(10);
    chosen_ = {big};
    forwarding_->forwardCaptureAction()->trigger();
    tick.stop();
    QVERIFY(escSent);
    QVERIFY2(ticks > 0, "the window did not answer while it forwarded");
    const QRegularExpressionMatch said =
        QRegularExpression(QStringLiteral("^cancelled at (\\d+) % of (.*): (\\d+) frames to forward$"))
            .match(forwarding_->message());
    QVERIFY2(said.hasMatch(), qPrintable(forwarding_->message()));
    QCOMPARE(said.captured(2), big);
    const int spooled = said.captured(3).toInt();
    QVERIFY2(spooled >= 100 && spooled < 59997, qPrintable(forwarding_->message()));
    QVERIFY(said.captured(1).toInt() < 100);
    // Nothing went out (no server listens): the spool holds exactly those frames.
    QVERIFY(waitUntil([&] {
        return forwarding_->countsLabel()->text() ==
               QStringLiteral("SiDS: 0 forwarded, %1 waiting, 0 rejected").arg(spooled);
    }));
    QCOMPARE(forwarding_->forwarder()->counts().waiting, spooled);
    // The window's own run is the one it had, and the Open command is there again.
    QCOMPARE(w_->session().summary().dataFrames, 0);
    QVERIFY(w_->MenuFileOpen()->isEnabled());
}

// A home of the test's own before anything can look up the standard places.
int main(int argc, char** argv)
{
    QTemporaryDir home;
    if (!home.isValid()) return 1;
    corvane::test::usePrivateHome(home.path());
    QApplication app(argc, argv);
    StationForwardingTest test;
    return QTest::qExec(&test, argc, argv);
}

#include "StationForwardingTest.moc"
