// The window against what a careless or hostile user gives it: a frame of a hundred thousand
// bytes, a capture big enough to want stopping, and file names that are not UTF-8.

#include <QAbstractItemModel>
#include <QAction>
#include <QApplication>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <filesystem>

#include "FrameLogModel.h"
#include "RunProgress.h"
#include "UiTestSupport.h"

using namespace corvane;
using namespace corvane::ui;
using namespace corvane::ui::testing;

namespace {

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size()) qFatal("cannot write %s", qPrintable(path));
}

}  // namespace

class HostileInputTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void longFrameIsShownByItsStartAndCopiedWhole();
    void logViewOfManyLinesScrollsSelectsAndCopies();
    void stoppedWhileReading_data();
    void stoppedWhileReading();
    void nameThatIsNotUtf8_data();
    void nameThatIsNotUtf8();

private:
    QTemporaryDir dir_;
    QString longFrame_, big_, small_;
    ScriptedUser user_;
    std::unique_ptr<MainWindow> w_;
};

void HostileInputTest::initTestCase()
{
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(dir_.isValid());
    // One data frame of 100,000 bytes: its hex line is 299,997 characters.
    longFrame_ = dir_.filePath(QStringLiteral("long.kss"));
    writeBytes(longFrame_, QByteArray("\xC0\x00", 2) + QByteArray(99'999, 'A') + QByteArray("\xC0"));
    // 300,000 frames of 10 bytes (FEND, 8 bytes, FEND): 3,000,000 bytes, read in three pieces.
    big_ = dir_.filePath(QStringLiteral("big.kss"));
    const QByteArray frame = QByteArray::fromHex("C00041424344454647C0");
    writeBytes(big_, frame.repeated(300'000));
    small_ = generateCapture(
        dir_.filePath(QStringLiteral("z-small.kss")),
        {QStringLiteral("--seed"), QStringLiteral("4"), QStringLiteral("--frames"), QStringLiteral("30")});
}

// QTemporaryDir removes by QString names, which miss the names that are not UTF-8.
void HostileInputTest::cleanupTestCase() { std::filesystem::remove_all(QFile::encodeName(dir_.path()).toStdString()); }

void HostileInputTest::init()
{
    user_ = ScriptedUser();
    w_ = makeWindow(user_, dir_.path());
}

void HostileInputTest::cleanup() { w_.reset(); }

// The line handed to Qt is the start of the frame and a mark of what follows; Qt's text
// layout cannot take the line of a frame of megabytes. Copying the line gives it whole.
void HostileInputTest::longFrameIsShownByItsStartAndCopiedWhole()
{
    w_->openCaptureFiles(QStringList{longFrame_});
    const QAbstractItemModel* hex = w_->Text3()->model();
    QCOMPARE(hex->rowCount(), 1);
    const QString shown = hex->index(0, 0).data().toString();
    QCOMPARE(shown, QString(QStringLiteral("41 ")).repeated(1024) + QStringLiteral("... (98975 more bytes)"));
    QCOMPARE(hex->index(0, 0).data(FrameLogModel::WholeLineRole).toString().size(), 99'999 * 3);

    // Shown on its tab and painted, then copied.
    w_->SSTab1()->setCurrentIndex(w_->SSTab1()->count() - 1);
    w_->Text3()->viewport()->repaint();
    w_->Text3()->selectionModel()->select(hex->index(0, 0), QItemSelectionModel::Select);
    const QString copied = w_->Text3()->selectedText();
    QCOMPARE(copied.size(), 99'999 * 3);
    QVERIFY(copied.endsWith(QStringLiteral("41 41 ")));
}

// 300,000 lines: the last one is found at the bottom after scrolling there, a click selects
// it, Shift+Up adds the line above, and copying gives both. Frames of 8 bytes "\0ABCDEFG"
// show 'F' (70) as their counter and the zeros the buffer still holds at 18 and 19.
void HostileInputTest::logViewOfManyLinesScrollsSelectsAndCopies()
{
    w_->openCaptureFiles(QStringList{big_});
    w_->SSTab1()->setCurrentIndex(w_->SSTab1()->count() - 1);
    LogView* view = w_->List2();
    QCOMPARE(view->model()->rowCount(), 300'000);
    view->scrollToBottom();
    const QModelIndex last = view->model()->index(299'999, 0);
    const QRect shown = view->visualRect(last);
    QVERIFY(view->viewport()->rect().contains(shown));
    QCOMPARE(view->indexAt(shown.center()), last);
    QVERIFY(!view->viewport()->grab().isNull());

    view->setFocus();
    QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, shown.center());
    QTest::keyClick(view, Qt::Key_Up, Qt::ShiftModifier);
    QCOMPARE(view->selectedText(), QStringLiteral("299999 |  | counter: 70  | application ID: 0   | message ID: 0  \n"
                                                  "300000 |  | counter: 70  | application ID: 0   | message ID: 0  "));
    QTest::keyClick(view, Qt::Key_Home);
    QCOMPARE(view->indexAt(view->visualRect(view->model()->index(0, 0)).center()).row(), 0);
}

void HostileInputTest::stoppedWhileReading_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("Esc") << QStringLiteral("esc");
    QTest::newRow("Cancel button") << QStringLiteral("button");
    QTest::newRow("window closed") << QStringLiteral("close");
}

// The status line tells how far a big capture is; stopped there, the run keeps the 104,857
// frames of the first megabyte (the frame cut at its end is dropped), reads no further file,
// and says where it stopped. Afterwards Esc does nothing and a new run reads everything.
void HostileInputTest::stoppedWhileReading()
{
    QFETCH(QString, how);
    w_->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(w_.get()));
    QPushButton* cancel = w_->runProgress()->button();
    QVERIFY(!cancel->isVisible());
    QString progress;
    bool cancelShown = false;
    connect(w_->Text4(), &QLineEdit::textChanged, w_.get(), [&](const QString& text) {
        if (!progress.isEmpty() || !text.contains(QStringLiteral(" % of "))) return;
        progress = text;
        cancelShown = cancel->isVisible();
        if (how == QLatin1String("esc"))
            QTest::keyClick(w_.get(), Qt::Key_Escape);
        else if (how == QLatin1String("button"))
            QTest::mouseClick(cancel, Qt::LeftButton);
        else
            w_->close();
    });
    w_->openCaptureFiles(QStringList{small_, big_});

    QCOMPARE(progress, QStringLiteral("34 % of ") + big_);
    QVERIFY(cancelShown);
    QCOMPARE(w_->session().frame().FrameCount, 104'857);
    QCOMPARE(QString::fromStdString(w_->session().CurrentFile()), big_);
    QCOMPARE(w_->session().summary().filesRead, 1);
    QVERIFY(!w_->isRunning());
    if (how == QLatin1String("close")) return;
    QCOMPARE(w_->Text4()->text(), QStringLiteral("cancelled at 34 % of ") + big_);
    QVERIFY(!cancel->isVisible());
    QVERIFY(w_->MenuFileOpen()->isEnabled());

    // Outside a run Esc stops nothing; the next run reads to the end.
    QTest::keyClick(w_.get(), Qt::Key_Escape);
    w_->openCaptureFiles(QStringList{big_});
    QCOMPARE(w_->session().frame().FrameCount, 300'000);
    QCOMPARE(w_->Text4()->text(), big_);
}

void HostileInputTest::nameThatIsNotUtf8_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("dropped") << QStringLiteral("drop");
    QTest::newRow("given as bytes") << QStringLiteral("bytes");
}

// A capture whose name is not valid UTF-8 (a byte 0xFF in it) has no QString that leads back
// to it: the window keeps its bytes from the URL of a drop or the command line to the core,
// and the report is written beside it under its own bytes.
void HostileInputTest::nameThatIsNotUtf8()
{
    QFETCH(QString, how);
    const QByteArray odd = QFile::encodeName(dir_.path()) + "/pass\xff-" + how.toLatin1() + ".kss";
    std::filesystem::copy_file(small_.toStdString(), odd.toStdString());
    if (how == QLatin1String("drop")) {
        QMimeData mime;
        mime.setData(QStringLiteral("text/uri-list"), "file://" + odd.toPercentEncoding("/") + "\r\n");
        QDragEnterEvent enter(QPoint(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w_.get(), &enter);
        QVERIFY(enter.isAccepted());
        QDropEvent drop(QPointF(10, 10), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(w_.get(), &drop);
        QTRY_COMPARE(QByteArray::fromStdString(w_->session().CurrentFile()), odd);
        QTRY_VERIFY(!w_->isRunning());
    } else {
        w_->openCaptureFiles(QList<QByteArray>{odd});
    }
    QVERIFY2(user_.messages.isEmpty(), user_.messages.isEmpty() ? "" : qPrintable(user_.messages.front().text));
    QCOMPARE(QByteArray::fromStdString(w_->session().CurrentFile()), odd);
    QCOMPARE(w_->session().summary().filesRead, 1);
    QCOMPARE(w_->session().frame().FrameCount, 30);
    QCOMPARE(w_->Text4()->text(), QFile::decodeName(odd));

    w_->WriteTLMFile()->trigger();
    const QByteArray tlm = QFile::encodeName(dir_.path()) + "/pass\xff-" + how.toLatin1() + ".tlm";
    QCOMPARE(w_->Text4()->text(), QFile::decodeName(tlm) + QStringLiteral(" has been written"));
    QVERIFY(std::filesystem::is_regular_file(tlm.toStdString()));
}

QTEST_MAIN(HostileInputTest)
#include "HostileInputTest.moc"
