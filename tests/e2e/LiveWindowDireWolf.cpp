// The window receiving a pass from Dire Wolf, offscreen: every frame of the pass arrives, in
// order and byte for byte, and the window shows what a second window shows after opening
// the capture it recorded. Run by run_direwolf.py (add_direwolf_test), which gives Dire Wolf's
// KISS port in DIREWOLF_KISS_PORT:
//   e2e_live_window --expected PASS.kss --work FOLDER [QtTest options]

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>
#include <QTest>
#include <memory>

#include "ChartView.h"
#include "FrameLogModel.h"
#include "LiveController.h"
#include "MainWindow.h"
#include "UiTestSupport.h"
#include "store/Catalogue.h"

using namespace corvane;
using namespace corvane::ui;
using corvane::ui::testing::rowsOf;
using corvane::ui::testing::valueBoxes;

namespace {

// The frames of a KISS stream, unescaped by hand: what Dire Wolf hands over for the pass.
QList<QByteArray> framesOf(const QByteArray& stream)
{
    QList<QByteArray> frames;
    const QList<QByteArray> parts = stream.split('\xC0');
    for (qsizetype i = 1; i + 1 < parts.size(); ++i) {
        if (parts[i].isEmpty()) continue;
        QByteArray f = parts[i];
        f.replace("\xDB\xDC", "\xC0");
        f.replace("\xDB\xDD", "\xDB");
        frames << f;
    }
    return frames;
}

// The Statistics tab's hex line of a frame: every byte after the type byte, "XX ".
QString hexLine(const QByteArray& frame)
{
    QString line;
    for (qsizetype i = 1; i < frame.size(); ++i)
        line += QStringLiteral("%1 ").arg(static_cast<unsigned char>(frame[i]), 2, 16, QLatin1Char('0')).toUpper();
    return line;
}

std::unique_ptr<MainWindow> window(const QString& folder, QStringList* messages)
{
    MainWindow::Options options;
    options.programDir = folder;
    options.seams.message = [messages](QWidget*, MessageIcon, const QString& title, const QString& text) {
        *messages << title + QStringLiteral(": ") + text;
    };
    auto w = std::make_unique<MainWindow>(options);
    w->show();
    return w;
}

}  // namespace

class LiveWindowDireWolf : public QObject {
    Q_OBJECT
public:
    LiveWindowDireWolf(quint16 port, QString expected, QString work)
        : port_(port), expected_(std::move(expected)), work_(std::move(work))
    {
    }

private slots:
    void windowShowsThePassAsTheFileRunDoes();

private:
    quint16 port_;
    QString expected_, work_;
};

void LiveWindowDireWolf::windowShowsThePassAsTheFileRunDoes()
{
    QVERIFY2(port_ != 0, "DIREWOLF_KISS_PORT is not set: run this through run_direwolf.py");
    QFile expectedFile(expected_);
    QVERIFY(expectedFile.open(QIODevice::ReadOnly));
    const QList<QByteArray> expected = framesOf(expectedFile.readAll());
    QVERIFY(expected.size() > 100);
    const QString capture = QDir(work_).filePath(QStringLiteral("window.kss"));
    QFile::remove(capture);

    QStringList messages;
    std::unique_ptr<MainWindow> live = window(work_, &messages);
    bool tncQuit = false;
    QObject::connect(&live->live()->receiver(), &LiveReceiver::lost,
                     [&](const QString&, bool closedByPeer) { tncQuit = tncQuit || closedByPeer; });
    const auto endpoint = parseTncEndpoint(QStringLiteral("127.0.0.1:%1").arg(port_), nullptr);
    QVERIFY(live->receiveFrom({*endpoint, capture}));
    // Dire Wolf quits at the end of its input, closing the connection.
    QTRY_VERIFY_WITH_TIMEOUT(tncQuit, 80000);
    live->stopReceiving();
    QVERIFY2(messages.isEmpty(), qPrintable(messages.join(QLatin1Char('\n'))));

    QStringList hex;
    for (const QByteArray& f : expected) hex << hexLine(f);
    QCOMPARE(rowsOf(live->Text3()->model()), hex);

    std::unique_ptr<MainWindow> file = window(work_, &messages);
    file->openCaptureFiles({capture});
    QCOMPARE(rowsOf(live->List2()->model()), rowsOf(file->List2()->model()));
    QCOMPARE(rowsOf(live->Text3()->model()), rowsOf(file->Text3()->model()));
    QCOMPARE(live->Label4()->text(), file->Label4()->text());
    QCOMPARE(live->Frame1()->title(), file->Frame1()->title());
    QCOMPARE(live->MSChart1()->rowCount(), file->MSChart1()->rowCount());
    QCOMPARE(live->MSChart1()->axisLabels(), file->MSChart1()->axisLabels());
    const int last = file->HScroll1()->maximum();
    QVERIFY(last > 1);
    QCOMPARE(live->HScroll1()->value(), last);
    for (int n : {last, 1, (last + 1) / 2}) {
        live->HScroll1()->setValue(n);
        file->HScroll1()->setValue(n);
        QCOMPARE(live->Text2()->text(), file->Text2()->text());
        QCOMPARE(valueBoxes(*live), valueBoxes(*file));
        QCOMPARE(live->Label1()->text(), file->Label1()->text());
    }
}

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QApplication::setQuitOnLastWindowClosed(false);
    QString expected, work;
    QStringList rest;
    const QStringList args = QCoreApplication::arguments();
    for (qsizetype i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--expected") && i + 1 < args.size())
            expected = args[++i];
        else if (args[i] == QLatin1String("--work") && i + 1 < args.size())
            work = args[++i];
        else
            rest << args[i];
    }
    LiveWindowDireWolf test(static_cast<quint16>(qEnvironmentVariableIntValue("DIREWOLF_KISS_PORT")), expected, work);
    return QTest::qExec(&test, rest);
}

#include "LiveWindowDireWolf.moc"
