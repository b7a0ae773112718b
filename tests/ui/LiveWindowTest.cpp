// The window receiving from a TNC in this process, as its user sees it: the menu, what the
// views show against a window that opens the recorded capture, the scroller following the
// newest record, the status line, a flood, a TNC that restarts, and opening files meanwhile.

#include <time.h>
#include <QAbstractItemModel>
#include <QApplication>
#include <QDropEvent>
#include <QElapsedTimer>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QRadioButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "ChartView.h"
#include "FrameLogModel.h"
#include "LiveController.h"
#include "StationTestSupport.h"
#include "UiTestSupport.h"
#include "store/Catalogue.h"

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::ui::testing;
using corvane::testing::FakeTnc;
using corvane::testing::generatedFrames;
using corvane::testing::kissStream;
using corvane::testing::waitUntil;
using Bytes = std::vector<std::uint8_t>;
using namespace std::chrono_literals;

namespace {

ReceiveRequest request(quint16 port, const QString& capture)
{
    return {*parseTncEndpoint(QStringLiteral("127.0.0.1:%1").arg(port), nullptr), capture};
}

std::uint64_t received(const MainWindow& w) { return w.live()->receiver().counters().dataFrames; }

}  // namespace

class LiveWindowTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void receivesWhatAFileRunOfTheCaptureShows();
    void scrollerFollowsTheNewestUntilMovedBack();
    void floodIsCoalescedAndTheWindowStaysResponsive();
    void tncRestartGoesOnInTheSameCapture();
    void openingFilesStopsReceptionFirst();
    void liveRunEndsOnlyWhenConfirmed_data();
    void liveRunEndsOnlyWhenConfirmed();
    void reportWhileReceivingAndItsMessageStays();
    void statusLineSaysTheDrops();
    void captureThatCannotBeRecordedIsSaid();
    void silentTncCostsNoCpu();

private:
    std::unique_ptr<MainWindow> window();
    QString capture(const QString& name) const { return QDir(dir_->path()).filePath(name); }

    ScriptedUser user_;
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<MainWindow> w_;
    std::unique_ptr<FakeTnc> tnc_;
    quint16 port_ = 0;
};

void LiveWindowTest::initTestCase() { QApplication::setQuitOnLastWindowClosed(false); }

void LiveWindowTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    user_ = ScriptedUser();
    tnc_ = std::make_unique<FakeTnc>();
    port_ = tnc_->listen();
    QVERIFY(port_ != 0);
    w_ = window();
}

void LiveWindowTest::cleanup()
{
    w_.reset();
    tnc_.reset();
    dir_.reset();
}

std::unique_ptr<MainWindow> LiveWindowTest::window()
{
    auto w = makeWindow(user_, dir_->path());
    TncLink::RetryPolicy quick;
    quick.first = 20ms;
    quick.longest = 100ms;
    w->live()->receiver().setRetryPolicy(quick);
    return w;
}

// Through the menu: the log, the value boxes at any record, the chart and the AMRAD text are
// those of a second window that opens the recorded capture.
void LiveWindowTest::receivesWhatAFileRunOfTheCaptureShows()
{
    const std::vector<Bytes> frames = generatedFrames("--escapes --frames 300", 31);
    QCOMPARE(frames.size(), std::size_t{300});
    tnc_->onConnection = [&](QTcpSocket* s) { FakeTnc::sendInPieces(s, kissStream(frames), 3); };
    const QString path = capture(QStringLiteral("pass.kss"));
    w_->live()->setAsk([&](QWidget*) { return std::optional<ReceiveRequest>(request(port_, path)); });
    QVERIFY(!w_->MenuFileStopReceiving()->isEnabled());
    w_->MenuFileReceive()->trigger();
    QVERIFY(w_->live()->isReceiving());
    QVERIFY(w_->MenuFileStopReceiving()->isEnabled());
    QVERIFY(waitUntil([&] { return received(*w_) == 300; }));
    QVERIFY(waitUntil([&] { return w_->List2()->model()->rowCount() == 300; }));
    QCOMPARE(w_->Text4()->text(), QStringLiteral("300 frames received; connected to 127.0.0.1:%1").arg(port_));
    w_->MenuFileStopReceiving()->trigger();
    QVERIFY(!w_->live()->isReceiving());
    QVERIFY(!w_->MenuFileStopReceiving()->isEnabled());
    QCOMPARE(w_->Text4()->text(),
             QStringLiteral("300 frames received; stopped receiving from 127.0.0.1:%1").arg(port_));

    std::unique_ptr<MainWindow> file = window();
    file->openCaptureFiles({path});
    QCOMPARE(rowsOf(w_->List2()->model()), rowsOf(file->List2()->model()));
    QCOMPARE(rowsOf(w_->Text3()->model()), rowsOf(file->Text3()->model()));
    QCOMPARE(w_->Label4()->text(), file->Label4()->text());
    QVERIFY(!w_->Label4()->text().isEmpty());
    QCOMPARE(w_->session().view().CurrentChannel, 888);
    QCOMPARE(w_->Frame1()->title(), file->Frame1()->title());
    QCOMPARE(w_->MSChart1()->rowCount(), file->MSChart1()->rowCount());
    QCOMPARE(w_->MSChart1()->axisLabels(), file->MSChart1()->axisLabels());
    const int last = file->HScroll1()->maximum();
    QCOMPARE(w_->HScroll1()->maximum(), last);
    QCOMPARE(w_->HScroll1()->value(), last);  // it followed the newest
    for (int n : {last, 1, last / 2}) {
        w_->HScroll1()->setValue(n);
        file->HScroll1()->setValue(n);
        QCOMPARE(w_->Text2()->text(), file->Text2()->text());
        QCOMPARE(valueBoxes(*w_), valueBoxes(*file));
        QCOMPARE(w_->Label1()->text(), file->Label1()->text());
    }
    w_->WriteCSVFile()->trigger();
    file->WriteCSVFile()->trigger();  // the same name: the second replaces the first
    QCOMPARE(w_->Text4()->text(), file->Text4()->text());
}

// Channel 888 from OBC status frames carrying 1, 2, 3...: the scroller follows the newest
// record at its end and stays where the user put it otherwise.
void LiveWindowTest::scrollerFollowsTheNewestUntilMovedBack()
{
    QTcpSocket* peer = nullptr;
    tnc_->onConnection = [&](QTcpSocket* s) { peer = s; };
    QVERIFY(w_->receiveFrom(request(port_, capture(QStringLiteral("pass.kss")))));
    QVERIFY(waitUntil([&] { return peer != nullptr; }));
    std::uint16_t next = 1;
    auto send = [&](int n) {
        std::vector<Bytes> batch;
        for (int i = 0; i < n; ++i) batch.push_back(corvane::testing::obcStatus(next++));
        peer->write(kissStream(batch));
    };
    auto shows = [&](const char* counter) {
        return waitUntil([&] { return w_->Text2()->text() == QLatin1String(counter); });
    };
    send(3);
    QVERIFY(shows("#3 / 3"));
    QCOMPARE(w_->HScroll1()->value(), 3);
    QCOMPARE(w_->Text1(888)->text(), QStringLiteral("3"));
    w_->HScroll1()->setValue(1);  // the user moves back
    QCOMPARE(w_->Text2()->text(), QStringLiteral("#1 / 3"));
    send(4);
    QVERIFY(shows("#1 / 7"));
    QCOMPARE(w_->HScroll1()->value(), 1);
    QCOMPARE(w_->HScroll1()->maximum(), 7);
    QCOMPARE(w_->Text1(888)->text(), QStringLiteral("1"));
    w_->HScroll1()->setValue(7);  // and to the end again
    send(1);
    QVERIFY(shows("#8 / 8"));
    QCOMPARE(w_->Text1(888)->text(), QStringLiteral("8"));
    // The chart follows at its own pace, a little later.
    QVERIFY(waitUntil([&] { return w_->MSChart1()->rowCount() == 8; }));
}

// 20,000 frames a second for a second: none lost, the views refreshed at their paces and
// no faster, and the window's event loop turning all along (a timer ticks, a click is taken).
void LiveWindowTest::floodIsCoalescedAndTheWindowStaysResponsive()
{
    const std::vector<Bytes> kinds = generatedFrames("--frames 1000", 41);
    QCOMPARE(kinds.size(), std::size_t{1000});
    const QByteArray thousand = kissStream(kinds);
    constexpr int kTicks = 20;  // 1000 frames every 50 ms
    tnc_->onConnection = [&](QTcpSocket* s) {
        auto* pace = new QTimer(s);
        auto sent = std::make_shared<int>(0);
        QObject::connect(pace, &QTimer::timeout, [pace, s, sent, &thousand] {
            s->write(thousand);
            if (++*sent == kTicks) pace->stop();
        });
        pace->start(50);
    };
    int ticks = 0;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (received(*w_) > 0 && received(*w_) < 20000) ++ticks;
    });
    tick.start(10);
    QElapsedTimer flood;
    QObject::connect(&w_->live()->receiver(), &LiveReceiver::framesArrived, [&] {
        if (!flood.isValid()) flood.start();
    });
    std::uint64_t receivedAtClick = 0;
    QVERIFY(w_->receiveFrom(request(port_, capture(QStringLiteral("flood.kss")))));
    QVERIFY(waitUntil([&] { return received(*w_) > 2000; }));
    QTimer::singleShot(0, [&] {
        receivedAtClick = received(*w_);
        w_->Option1(895)->click();
    });
    QVERIFY(waitUntil([&] { return received(*w_) == 20000; }));
    const qint64 ms = flood.elapsed();
    QCOMPARE(w_->session().view().CurrentChannel, 895);
    QVERIFY2(receivedAtClick < 20000, "the click was taken while frames still came");
    QVERIFY2(ticks >= 20, qPrintable(QStringLiteral("a 10 ms timer ticked %1 times in %2 ms").arg(ticks).arg(ms)));
    const int records = w_->live()->recordThrottle().runs(), totals = w_->live()->totalsThrottle().runs();
    QVERIFY2(records <= ms / 40 + 2, qPrintable(QStringLiteral("%1 record views in %2 ms").arg(records).arg(ms)));
    QVERIFY2(totals <= ms / 100 + 2, qPrintable(QStringLiteral("%1 chart refreshes in %2 ms").arg(totals).arg(ms)));
    QVERIFY(totals >= 5);
    w_->stopReceiving();
    QCOMPARE(w_->List2()->model()->rowCount(), 20000);
    QCOMPARE(w_->session().frame().FrameCount, 20000);
    QCOMPARE(w_->live()->receiver().pairsRecorded(), std::uint64_t{20000});
}

// The TNC goes away in the middle of a frame and comes back: the status line says so and
// when it retries, and the recording goes on in the same capture.
void LiveWindowTest::tncRestartGoesOnInTheSameCapture()
{
    const std::vector<Bytes> frames = generatedFrames("--frames 60", 43);
    QByteArray first = kissStream({frames.begin(), frames.begin() + 30});
    first += kissStream({frames[30]}).left(10);
    QTcpSocket* second = nullptr;
    tnc_->onConnection = [&](QTcpSocket* s) {
        if (tnc_->connections == 1) {
            s->write(first);
            s->disconnectFromHost();
        } else {
            second = s;
        }
    };
    TncLink::RetryPolicy slow;
    slow.first = 500ms;
    w_->live()->receiver().setRetryPolicy(slow);
    const QString path = capture(QStringLiteral("pass.kss"));
    QVERIFY(w_->receiveFrom(request(port_, path)));
    QVERIFY(waitUntil([&] { return w_->Text4()->text().contains(QLatin1String("retrying")); }));
    // The frame cut by the loss is counted as dropped.
    QCOMPARE(w_->Text4()->text(), QStringLiteral("30 frames received, dropped 1 partial; connection to 127.0.0.1:%1 "
                                                 "lost: The remote host closed the connection; retrying in 0.5 s")
                                      .arg(port_));
    QVERIFY(waitUntil([&] { return second != nullptr; }));
    second->write(kissStream({frames.begin() + 30, frames.end()}));
    QVERIFY(waitUntil([&] { return received(*w_) == 60; }));
    QVERIFY(waitUntil([&] { return w_->Text4()->text().startsWith(QLatin1String("60 frames received")); }));
    QCOMPARE(w_->Text4()->text(),
             QStringLiteral("60 frames received, dropped 1 partial; connected to 127.0.0.1:%1").arg(port_));
    w_->stopReceiving();
    std::unique_ptr<MainWindow> file = window();
    file->openCaptureFiles({path});
    QCOMPARE(file->session().frame().FrameCount, 60);
    QCOMPARE(rowsOf(w_->Text3()->model()), rowsOf(file->Text3()->model()));
}

void LiveWindowTest::openingFilesStopsReceptionFirst()
{
    const QString other =
        generateCapture(capture(QStringLiteral("other.kss")), {QStringLiteral("--frames"), QStringLiteral("20")});
    QTcpSocket* peer = nullptr;
    tnc_->onConnection = [&](QTcpSocket* s) {
        peer = s;
        s->write(kissStream(generatedFrames("--frames 10", 44)));
    };
    QVERIFY(w_->receiveFrom(request(port_, capture(QStringLiteral("pass.kss")))));
    QVERIFY(waitUntil([&] { return received(*w_) == 10; }));
    bool peerSawTheEnd = false;
    QObject::connect(peer, &QTcpSocket::disconnected, [&] { peerSawTheEnd = true; });
    w_->openCaptureFiles({other});
    QVERIFY(!w_->live()->isReceiving());
    QVERIFY(!w_->MenuFileStopReceiving()->isEnabled());
    QCOMPARE(QString::fromStdString(w_->session().CurrentFile()), other);
    QCOMPARE(w_->session().frame().FrameCount, 20);
    QVERIFY(waitUntil([&] { return peerSawTheEnd; }));
}

// Open Kissfile, a drop of files and Receive from TNC while a pass comes in: the dialog or the
// question leaves everything as it is while it is open, and when it is cancelled; only a
// confirmed command ends the run, and then before it does its own work.
void LiveWindowTest::liveRunEndsOnlyWhenConfirmed_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("answer");  // keep: cancelled; end: confirmed; bad: a capture that cannot be recorded
    for (const char* command : {"open", "drop", "receive"})
        for (const char* answer : {"keep", "end"})
            QTest::addRow("%s, %s", command, answer) << QString::fromLatin1(command) << QString::fromLatin1(answer);
    QTest::addRow("receive into a link") << QStringLiteral("receive") << QStringLiteral("bad");
}

void LiveWindowTest::liveRunEndsOnlyWhenConfirmed()
{
    QFETCH(QString, command);
    QFETCH(QString, answer);
    const bool end = answer == QLatin1String("end");
    const QString other =
        generateCapture(capture(QStringLiteral("other.kss")), {QStringLiteral("--frames"), QStringLiteral("20")});
    const std::vector<Bytes> frames = generatedFrames("--frames 20", 45);
    QCOMPARE(frames.size(), std::size_t{20});
    QTcpSocket* peer = nullptr;
    tnc_->onConnection = [&](QTcpSocket* s) {
        if (peer) return;
        peer = s;
        s->write(kissStream({frames.begin(), frames.begin() + 10}));
    };
    const QString pass = capture(QStringLiteral("pass.kss"));
    QVERIFY(w_->receiveFrom(request(port_, pass)));
    QVERIFY(waitUntil([&] { return w_->List2()->model()->rowCount() == 10; }));
    QVERIFY(waitUntil([&] { return w_->MSChart1()->rowCount() == w_->session().store()[888].Count; }));
    QVERIFY(w_->MSChart1()->rowCount() > 0);
    bool peerSawTheEnd = false;
    QObject::connect(peer, &QTcpSocket::disconnected, [&] { peerSawTheEnd = true; });

    // Everything the user sees of the run.
    auto shown = [&] {
        return QStringList{w_->Text4()->text(), w_->Text2()->text(), w_->Label4()->text(),
                           QString::number(w_->MSChart1()->rowCount()),
                           QString::number(w_->List2()->model()->rowCount())} +
               valueBoxes(*w_);
    };
    const QStringList before = shown();
    int asked = 0;
    user_.whileAsking = [&] {
        ++asked;
        QVERIFY(w_->live()->isReceiving());
        QCOMPARE(shown(), before);
    };

    const QString link = capture(QStringLiteral("link.kss"));
    QVERIFY(QFile::link(other, link));
    const QString second = capture(QStringLiteral("second.kss"));
    if (command == QLatin1String("open")) {
        if (end)
            user_.choose({other});
        else
            user_.cancel();
        w_->MenuFileOpen()->trigger();
    } else if (command == QLatin1String("drop")) {
        user_.confirmations.push_back(end);
        QMimeData mime;
        mime.setUrls({QUrl::fromLocalFile(other)});
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w_.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w_.get(), &drop);
        QVERIFY(waitUntil([&] { return user_.questions.size() == 1; }));
    } else {
        w_->live()->setAsk([&](QWidget*) -> std::optional<ReceiveRequest> {
            user_.whileAsking();
            if (answer == QLatin1String("keep")) return std::nullopt;
            return request(port_, end ? second : link);
        });
        w_->MenuFileReceive()->trigger();
    }
    QCOMPARE(asked, 1);
    QCoreApplication::processEvents();

    if (!end) {
        // Nothing changed, and the pass goes on into the same capture.
        QVERIFY(w_->live()->isReceiving());
        QCOMPARE(w_->live()->receiver().capturePath(), QFile::encodeName(pass).toStdString());
        QCOMPARE(shown(), before);
        QCOMPARE(user_.messages.size(), answer == QLatin1String("bad") ? 1 : 0);
        peer->write(kissStream({frames.begin() + 10, frames.end()}));
        QVERIFY(waitUntil([&] { return received(*w_) == 20; }));
        QVERIFY(!peerSawTheEnd);
        QCOMPARE(tnc_->connections, 1);
        w_->stopReceiving();
        std::unique_ptr<MainWindow> file = window();
        file->openCaptureFiles({pass});
        QCOMPARE(file->session().frame().FrameCount, 20);
        return;
    }
    QVERIFY(waitUntil([&] { return peerSawTheEnd; }));
    if (command == QLatin1String("receive")) {
        QVERIFY(w_->live()->isReceiving());
        QCOMPARE(w_->live()->receiver().capturePath(), QFile::encodeName(second).toStdString());
        QCOMPARE(tnc_->connections, 2);
    } else {
        QVERIFY(!w_->live()->isReceiving());
        QCOMPARE(QString::fromStdString(w_->session().CurrentFile()), other);
        QCOMPARE(w_->session().frame().FrameCount, 20);
    }
    std::unique_ptr<MainWindow> file = window();
    file->openCaptureFiles({pass});
    QCOMPARE(file->session().frame().FrameCount, 10);
}

// "TLM File" writes beside the capture being recorded, and its message is not swept away by
// the frames that come next.
void LiveWindowTest::reportWhileReceivingAndItsMessageStays()
{
    QTcpSocket* peer = nullptr;
    tnc_->onConnection = [&](QTcpSocket* s) {
        peer = s;
        s->write(kissStream({corvane::testing::obcStatus(5)}));
    };
    const QString path = capture(QStringLiteral("pass.kss"));
    QVERIFY(w_->receiveFrom(request(port_, path)));
    QVERIFY(waitUntil([&] { return w_->Text2()->text() == QLatin1String("#1 / 1"); }));
    w_->WriteTLMFile()->trigger();
    const QString written = capture(QStringLiteral("pass.tlm")) + QStringLiteral(" has been written");
    QCOMPARE(w_->Text4()->text(), written);
    QVERIFY(QFileInfo::exists(capture(QStringLiteral("pass.tlm"))));
    peer->write(kissStream({corvane::testing::obcStatus(6), corvane::testing::obcStatus(7)}));
    QVERIFY(waitUntil([&] { return w_->Text2()->text() == QLatin1String("#3 / 3"); }));
    QTest::qWait(250);  // two more chances for the chart's refresh to take the line
    QCOMPARE(w_->Text4()->text(), written);
}

// Frames the reception drops are counted on the status line while it receives, each kind
// only once there is one: three KISS commands, then a frame over the 1 MiB limit, between
// five data frames; the status line shows the counts whole.
void LiveWindowTest::statusLineSaysTheDrops()
{
    const std::vector<Bytes> frames = generatedFrames("--frames 5", 46);
    QCOMPARE(frames.size(), std::size_t{5});
    QTcpSocket* peer = nullptr;
    tnc_->onConnection = [&](QTcpSocket* s) { peer = s; };
    QVERIFY(w_->receiveFrom(request(port_, capture(QStringLiteral("pass.kss")))));
    QVERIFY(waitUntil([&] { return peer != nullptr; }));
    auto says = [&](const QString& counts) {
        const QString text = counts + QStringLiteral("; connected to 127.0.0.1:%1").arg(port_);
        return waitUntil([&] { return w_->Text4()->text() == text; });
    };
    peer->write(kissStream({frames[0], frames[1]}));
    QVERIFY(says(QStringLiteral("2 frames received")));
    // TXDELAY, persistence and a set-hardware frame on port 2.
    peer->write(kissStream({Bytes{0x01, 50}, Bytes{0x02, 63}, Bytes{0x26, 1, 2}, frames[2]}));
    QVERIFY(says(QStringLiteral("3 frames received, dropped 3 non-data")));
    Bytes huge(std::size_t{1} << 20 | 100, 0x41);
    huge[0] = 0x00;
    peer->write(kissStream({huge, frames[3], frames[4]}));
    QVERIFY(says(QStringLiteral("5 frames received, dropped 1 oversized, 3 non-data")));
    // The counts stand at the start of the line, all of them in its room.
    const QString counts = QStringLiteral("5 frames received, dropped 1 oversized, 3 non-data");
    QCOMPARE(w_->Text4()->cursorPosition(), 0);
    QVERIFY(w_->Text4()->fontMetrics().horizontalAdvance(counts) <= w_->Text4()->contentsRect().width() - 4);
    w_->stopReceiving();
    QCOMPARE(w_->session().frame().FrameCount, 5);
}

void LiveWindowTest::captureThatCannotBeRecordedIsSaid()
{
    const QString target =
        generateCapture(capture(QStringLiteral("old.kss")), {QStringLiteral("--frames"), QStringLiteral("5")});
    const QString link = capture(QStringLiteral("link.kss"));
    QVERIFY(QFile::link(target, link));
    QVERIFY(!w_->receiveFrom(request(port_, link)));
    QVERIFY(!w_->live()->isReceiving());
    QCOMPARE(user_.messages.size(), 1);
    QCOMPARE(user_.messages[0].icon, MessageIcon::Critical);
    QCOMPARE(user_.messages[0].title, QStringLiteral("Receive from TNC"));
    QCOMPARE(user_.messages[0].text, QStringLiteral("cannot record into %1: it is a symbolic link").arg(link));
    QCoreApplication::processEvents();
    QCOMPARE(tnc_->connections, 0);
}

// Connected to a TNC that sends nothing (hours between passes): the window waits on its
// event loop, no timer of its own spins. Half a second of it costs next to no CPU; a sanity
// bound, not a measurement of speed.
void LiveWindowTest::silentTncCostsNoCpu()
{
    QVERIFY(w_->receiveFrom(request(port_, capture(QStringLiteral("pass.kss")))));
    QVERIFY(waitUntil([&] { return w_->live()->receiver().linkState() == TncLink::State::Connected; }));
    QTest::qWait(100);  // what starting left to paint
    auto cpu = [] {
        timespec t{};
        ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
    };
    const double before = cpu();
    QTest::qWait(500);
    QVERIFY2(cpu() - before < 0.05, qPrintable(QString::number(cpu() - before)));
    QVERIFY(w_->live()->isReceiving());
}

QTEST_MAIN(LiveWindowTest)
#include "LiveWindowTest.moc"
