// "S": the picture of the client area, its BMP file and the converter it is handed to.

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTest>
#include <QTimer>
#include <filesystem>

#include "UiTestSupport.h"

using namespace corvane::ui;
using namespace corvane::ui::testing;

namespace {

// Stops the whole test binary if the file cannot be opened or is written short, since every later
// step depends on it.
void writeFile(const QString& path, const QByteArray& content)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(content) != content.size())
        qFatal("cannot write %s", qPrintable(path));
}

// Converted to one format, so pixels loaded from a BMP and pixels grabbed from a widget compare
// equal whenever their colours match.
QImage region(const QImage& image, const QRect& r) { return image.copy(r).convertToFormat(QImage::Format_RGB32); }

}  // namespace

// The S button (Command1) and the B checkbox (Check1) are hidden while the picture is taken; a
// fake converter on PATH records how it is called.
class ScreenshotTest : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanupTestCase();

    void nothingBeforeTheFirstCapture();
    void bmpIsTheClientAreaWithoutSAndB();
    void converterGetsTheBmpPathAsOneArgument();
    void captureInImagePathIsNeverOverwritten();
    void missingConverterIsReported();
    void unwritableImagePathLeavesTheWindowUsable();
    void bmpNameThatIsALinkIsRefused();
    void anotherCaptureOfTheRunIsNeverReplaced();
    void sIsDisabledDuringARun();

private:
    // A window whose conf.ini sets IMAGE_PATH, showing the given capture.
    std::unique_ptr<MainWindow> windowFor(const QString& imagePath, const QString& capture);
    // One entry per argument, in order; empty if no log appears within 10 seconds.
    QStringList converterCall();

    // Lives for the whole test case: pass/ holds the capture, bin/ the fake converter, empty/ a
    // folder with no programs.
    QTemporaryDir dir_;
    QString capture_;
    // A different file for every test, named in CONVERTER_LOG.
    QString converterLog_;
    // PATH as it was, restored by cleanupTestCase and after the missing-converter test.
    QByteArray path_;
    // Records the message boxes a window raises; replaced with a fresh one before each test.
    ScriptedUser user_;
};

void ScreenshotTest::initTestCase()
{
    // Windows come and go between tests; closing the last one must not end the application.
    QApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(dir_.isValid());
    QDir root(dir_.path());
    QVERIFY(root.mkpath(QStringLiteral("pass")) && root.mkpath(QStringLiteral("bin")) &&
            root.mkpath(QStringLiteral("empty")));
    // Seed 3 and 80 frames; the name 0815.kss is why the pictures are expected as 0815.bmp.
    capture_ = generateCapture(
        root.filePath(QStringLiteral("pass/0815.kss")),
        {QStringLiteral("--seed"), QStringLiteral("3"), QStringLiteral("--frames"), QStringLiteral("80")});

    // A converter that only writes down how it was called, one argument to a line, into
    // the file its environment names: each test gets its own, so a converter still running
    // from the test before cannot write into the next test's.
    const QString fake = root.filePath(QStringLiteral("bin/nconvert"));
    // The list goes to a .part file and is then renamed, so the log appears only when complete and
    // converterCall never reads half of it.
    writeFile(fake, QByteArrayLiteral("#!/bin/sh\n"
                                      ": > \"$CONVERTER_LOG.part\"\n"
                                      "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$CONVERTER_LOG.part\"; done\n"
                                      "mv \"$CONVERTER_LOG.part\" \"$CONVERTER_LOG\"\n"));
    QVERIFY(QFile::setPermissions(fake, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    path_ = qgetenv("PATH");
    // bin/ goes first, so the fake is found before any real converter on the machine.
    qputenv("PATH", QFile::encodeName(root.filePath(QStringLiteral("bin"))) + ':' + path_);
}

void ScreenshotTest::init()
{
    // Counts across tests: the first gets nconvert-1.args, the next nconvert-2.args.
    static int test = 0;
    converterLog_ = dir_.filePath(QStringLiteral("nconvert-%1.args").arg(++test));
    qputenv("CONVERTER_LOG", QFile::encodeName(converterLog_));
    user_ = ScriptedUser();
}

void ScreenshotTest::cleanupTestCase() { qputenv("PATH", path_); }

std::unique_ptr<MainWindow> ScreenshotTest::windowFor(const QString& imagePath, const QString& capture)
{
    // All windows share one program folder; each call rewrites its conf.ini, with a CRLF line end.
    const QString program = dir_.filePath(QStringLiteral("program"));
    QDir().mkpath(program);
    writeFile(program + QStringLiteral("/conf.ini"), "IMAGE_PATH=" + QFile::encodeName(imagePath) + "\r\n");
    auto w = makeWindow(user_, program);
    // An empty capture leaves the window with nothing open.
    if (!capture.isEmpty()) w->openCaptureFiles({capture});
    return w;
}

QStringList ScreenshotTest::converterCall()
{
    if (!QTest::qWaitFor([&] { return QFile::exists(converterLog_); }, 10000)) return {};
    return QString::fromLocal8Bit(readAll(converterLog_)).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

// With no capture open, S writes nothing, says so, and leaves S and B shown.
void ScreenshotTest::nothingBeforeTheFirstCapture()
{
    const QString shots = dir_.filePath(QStringLiteral("before/"));
    QDir().mkpath(shots);
    auto w = windowFor(shots, QString());
    QTest::mouseClick(w->Command1(), Qt::LeftButton);
    QCOMPARE(w->Text4()->text(), QStringLiteral("no input file"));
    QVERIFY(QDir(shots).isEmpty());
    QVERIFY(w->Command1()->isVisible() && w->Check1()->isVisible());
}

void ScreenshotTest::bmpIsTheClientAreaWithoutSAndB()
{
    const QString shots = dir_.filePath(QStringLiteral("shots/"));
    QDir().mkpath(shots);
    auto w = windowFor(shots, capture_);
    QTest::mouseClick(w->Command1(), Qt::LeftButton);

    const QString bmp = shots + QStringLiteral("0815.bmp");
    const QImage shot(bmp, "BMP");
    QVERIFY(!shot.isNull());
    // The BMP has exactly the client area's size.
    QCOMPARE(shot.size(), w->clientArea()->size());
    QVERIFY(w->Command1()->isVisible() && w->Check1()->isVisible());
    QCOMPARE(w->Text4()->text(), shots + QStringLiteral("0815.png converted and saved"));
    // The BMP's path is the converter's last argument.
    QCOMPARE(converterCall().last(), bmp);

    // Where "S" and "B" stand, the picture shows what lies beneath them, not them.
    const QImage withThem = w->clientArea()->grab().toImage();
    w->Command1()->hide();
    w->Check1()->hide();
    const QImage without = w->clientArea()->grab().toImage();
    w->Command1()->show();
    w->Check1()->show();
    const QRect places[] = {w->Command1()->geometry(),
                            QRect(w->Check1()->mapTo(w->clientArea(), QPoint(0, 0)), w->Check1()->size())};
    for (const QRect& place : places) {
        QVERIFY(region(withThem, place) != region(without, place));
        QCOMPARE(region(shot, place), region(without, place));
    }
}

void ScreenshotTest::converterGetsTheBmpPathAsOneArgument()
{
    // A folder name with a semicolon and a shell command in it: the path must reach the converter
    // as one argument, and no file named "hacked" may appear.
    const QString shots = dir_.filePath(QStringLiteral("odd shots;touch hacked;/"));
    QVERIFY(QDir().mkpath(shots));
    auto w = windowFor(shots, capture_);
    QTest::mouseClick(w->Command1(), Qt::LeftButton);
    QCOMPARE(converterCall(), (QStringList{"-out", "png", "-transpcolor", "240", "240", "240", "-colors", "256",
                                           "-quiet", "-D", shots + QStringLiteral("0815.bmp")}));
    QVERIFY(QFileInfo::exists(shots + QStringLiteral("0815.bmp")));
    QVERIFY(!QFileInfo::exists(QStringLiteral("hacked")) &&
            !QFileInfo::exists(dir_.filePath(QStringLiteral("hacked"))));
}

void ScreenshotTest::captureInImagePathIsNeverOverwritten()
{
    // A capture without "kss" in its name, lying in ImagePath itself.
    const QString shots = dir_.filePath(QStringLiteral("inplace/"));
    QDir().mkpath(shots);
    // With no "kss" in the name, the picture is named by appending .bmp, so the capture itself is
    // left alone.
    const QString capture = shots + QStringLiteral("capture");
    QVERIFY(QFile::copy(capture_, capture));
    const QByteArray original = readAll(capture);
    auto w = windowFor(shots, capture);
    QTest::mouseClick(w->Command1(), Qt::LeftButton);
    QCOMPARE(readAll(capture), original);
    QVERIFY(!QImage(capture + QStringLiteral(".bmp"), "BMP").isNull());
    QCOMPARE(w->Text4()->text(), capture + QStringLiteral(".png converted and saved"));
}

void ScreenshotTest::missingConverterIsReported()
{
    const QString shots = dir_.filePath(QStringLiteral("noconv/"));
    QDir().mkpath(shots);
    auto w = windowFor(shots, capture_);
    // An empty PATH only around the click, restored at once so later tests find the fake
    // converter.
    qputenv("PATH", QFile::encodeName(dir_.filePath(QStringLiteral("empty"))));
    QTest::mouseClick(w->Command1(), Qt::LeftButton);
    qputenv("PATH", QFile::encodeName(dir_.filePath(QStringLiteral("bin"))) + ':' + path_);

    // Exactly one message, an information box titled "Error"; the BMP is still kept and the status
    // line says it was saved, not converted.
    QCOMPARE(user_.messages.size(), 1);
    QCOMPARE(user_.messages.front().text, QStringLiteral("nconvert.exe not found"));
    QCOMPARE(user_.messages.front().title, QStringLiteral("Error"));
    QCOMPARE(user_.messages.front().icon, MessageIcon::Information);
    QCOMPARE(w->Text4()->text(), shots + QStringLiteral("0815.bmp saved"));
    QVERIFY(QFileInfo::exists(shots + QStringLiteral("0815.bmp")));
}

void ScreenshotTest::unwritableImagePathLeavesTheWindowUsable()
{
    // A file where a folder should be: not even root can write below it.
    const QString notAFolder = dir_.filePath(QStringLiteral("plain.txt"));
    writeFile(notAFolder, "x");
    // The trailing slash makes the file stand where a folder is expected.
    auto w = windowFor(notAFolder + QLatin1Char('/'), capture_);
    QTest::mouseClick(w->Command1(), Qt::LeftButton);
    QCOMPARE(w->Text4()->text(), notAFolder + QStringLiteral("/0815.bmp could not be written: Not a directory"));
    QVERIFY(w->Command1()->isVisible() && w->Check1()->isVisible());
    QVERIFY(user_.messages.isEmpty());
    // Long enough for a converter to have run had it been started.
    QTest::qWait(200);
    QVERIFY(!QFile::exists(converterLog_));

    // The window still works after the failure: it moves to frame 2 and can still write the TLM
    // file.
    w->HScroll1()->setValue(2);
    QVERIFY(w->Text2()->text().startsWith(QStringLiteral("#2 / ")));
    w->WriteTLMFile()->trigger();
    QVERIFY(w->Text4()->text().endsWith(QStringLiteral(" has been written")));
}

// A link under the BMP's name, put there by anyone who may write into ImagePath, is refused:
// neither it nor the file it points to changes.
void ScreenshotTest::bmpNameThatIsALinkIsRefused()
{
    const QString shots = dir_.filePath(QStringLiteral("linked/"));
    QDir().mkpath(shots);
    const QString victim = dir_.filePath(QStringLiteral("victim.txt"));
    writeFile(victim, "not a picture");
    // A link under the exact name the BMP will get, pointing at an ordinary text file.
    std::filesystem::create_symlink(victim.toStdString(), (shots + QStringLiteral("0815.bmp")).toStdString());
    auto w = windowFor(shots, capture_);
    QTest::mouseClick(w->Command1(), Qt::LeftButton);
    QCOMPARE(w->Text4()->text(), shots + QStringLiteral("0815.bmp could not be written: it is a symbolic link"));
    QCOMPARE(readAll(victim), QByteArray("not a picture"));
    QVERIFY(QFileInfo(shots + QStringLiteral("0815.bmp")).isSymLink());
    QVERIFY(w->Command1()->isVisible() && w->Check1()->isVisible());
}

// Captures a.bmp and a.kss opened together: the run's last file, a.kss, would have its
// picture saved as a.bmp, the other capture. It is refused, as a report over a capture is.
void ScreenshotTest::anotherCaptureOfTheRunIsNeverReplaced()
{
    const QString shots = dir_.filePath(QStringLiteral("pair/"));
    QDir().mkpath(shots);
    const QString kss = shots + QStringLiteral("a.kss"), bmp = shots + QStringLiteral("a.bmp");
    QVERIFY(QFile::copy(capture_, kss) && QFile::copy(capture_, bmp));
    const QByteArray original = readAll(bmp);
    auto w = windowFor(shots, QString());
    w->openCaptureFiles(QStringList{kss, bmp});
    // The test first confirms that a.kss is the current file, so the picture would be named a.bmp.
    QCOMPARE(QString::fromStdString(w->session().CurrentFile()), kss);
    QTest::mouseClick(w->Command1(), Qt::LeftButton);
    QCOMPARE(w->Text4()->text(), bmp + QStringLiteral(" could not be written: it is a capture file"));
    QCOMPARE(readAll(bmp), original);
}

// During a run "S" is disabled as "Open Kissfile" is: its picture would be named after the
// file being read while the window still shows the one before.
void ScreenshotTest::sIsDisabledDuringARun()
{
    const QString shots = dir_.filePath(QStringLiteral("during/"));
    QDir().mkpath(shots);
    auto w = windowFor(shots, QString());
    // Starts true, so a timer that never fires fails the check.
    bool enabledDuringTheRun = true;
    // Fires once the event loop runs inside openCaptureFiles, that is during the run; it records
    // the button's state and calls the handler directly, past the disabled button.
    QTimer::singleShot(0, w.get(), [&] {
        enabledDuringTheRun = w->Command1()->isEnabled();
        w->Command1_Click();  // as a keyboard or a script could
    });
    w->openCaptureFiles(QStringList{capture_});
    QVERIFY(!enabledDuringTheRun);
    // The direct call during the run wrote nothing.
    QVERIFY(QDir(shots).isEmpty());
    QVERIFY(w->Command1()->isEnabled());
    // After the run S is enabled again and writes the picture of the capture just read.
    QTest::mouseClick(w->Command1(), Qt::LeftButton);
    QVERIFY(QFileInfo::exists(shots + QStringLiteral("0815.bmp")));
}

QTEST_MAIN(ScreenshotTest)
#include "ScreenshotTest.moc"
