// "File > Receive from TNC...": what it proposes, what it refuses and says why, and what it
// remembers for next time. Settings live in a file of the test's own.

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "ReceiveDialog.h"

using namespace corvane;
using namespace corvane::ui;

// Each test builds its dialogs on a fresh QSettings kept in its own temporary folder, so nothing a
// dialog remembers carries over into the next test; the tests that check remembering build a
// second dialog on the same settings object.
class ReceiveDialogTest : public QObject {
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void proposesDireWolfsPortAndADatedCapture();
    void acceptedMakesTheFolderAndRemembersIt();
    void serialTncWithItsSpeed();
    void refusesAndSaysWhy_data();
    void refusesAndSaysWhy();

private:
    // Declared before settings_ because the settings file lives inside this folder.
    std::unique_ptr<QTemporaryDir> dir_;
    std::unique_ptr<QSettings> settings_;
};

void ReceiveDialogTest::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    // An explicit INI path keeps the dialog away from the user's real settings store.
    settings_ = std::make_unique<QSettings>(dir_->filePath(QStringLiteral("settings.ini")), QSettings::IniFormat);
}

void ReceiveDialogTest::cleanup()
{
    // Reset settings_ first so QSettings is done with its file before the folder holding it is
    // deleted.
    settings_.reset();
    dir_.reset();
}

void ReceiveDialogTest::proposesDireWolfsPortAndADatedCapture()
{
    // The date is passed in, so the proposed name is fixed: 2024-05-01 gives
    // corvane-2024-05-01.kss.
    ReceiveDialog d(*settings_, QDate(2024, 5, 1));
    QVERIFY(d.networkChoice()->isChecked());
    QCOMPARE(d.hostPort()->text(), QStringLiteral("localhost:8001"));
    QVERIFY(d.hostPort()->isEnabled());
    // With the network choice checked, only the host:port field can be edited.
    QVERIFY(!d.device()->isEnabled());
    QCOMPARE(d.speed()->currentText(), QStringLiteral("9600"));
    const QString documents = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    // With nothing remembered, the capture goes in "Corvane captures" under the platform's
    // Documents location.
    QCOMPARE(d.capture()->text(), documents + QStringLiteral("/Corvane captures/corvane-2024-05-01.kss"));
    QVERIFY(d.problem()->isHidden());
}

void ReceiveDialogTest::acceptedMakesTheFolderAndRemembersIt()
{
    // Two levels that do not exist yet; accepting has to create them (checked below).
    const QString folder = dir_->filePath(QStringLiteral("station/captures"));
    {
        ReceiveDialog d(*settings_, QDate(2024, 5, 1));
        d.hostPort()->setText(QStringLiteral("tnc.local:8010"));
        d.capture()->setText(folder + QStringLiteral("/pass.kss"));
        QTest::mouseClick(d.receiveButton(), Qt::LeftButton);
        QCOMPARE(d.result(), int(QDialog::Accepted));
        QVERIFY(d.request().has_value());
        QCOMPARE(d.request()->endpoint.kind, TncEndpoint::Kind::Tcp);
        QCOMPARE(d.request()->endpoint.host, QStringLiteral("tnc.local"));
        QCOMPARE(d.request()->endpoint.port, quint16{8010});
        QCOMPARE(d.request()->capture, folder + QStringLiteral("/pass.kss"));
        QVERIFY(QDir(folder).exists());
    }
    // A later date on the same settings keeps the remembered folder and TNC but not the file name:
    // pass.kss becomes corvane-2024-05-02.kss.
    ReceiveDialog next(*settings_, QDate(2024, 5, 2));
    QCOMPARE(next.capture()->text(), folder + QStringLiteral("/corvane-2024-05-02.kss"));
    QCOMPARE(next.hostPort()->text(), QStringLiteral("tnc.local:8010"));
    // The static defaultCapture follows the same rule for any date.
    QCOMPARE(ReceiveDialog::defaultCapture(*settings_, QDate(2024, 12, 31)),
             folder + QStringLiteral("/corvane-2024-12-31.kss"));
}

void ReceiveDialogTest::serialTncWithItsSpeed()
{
    {
        ReceiveDialog d(*settings_, QDate(2024, 5, 1));
        // Clicking it, as a user would, has to swap which of the two TNC fields is enabled.
        d.serialChoice()->click();
        QVERIFY(!d.hostPort()->isEnabled());
        QVERIFY(d.device()->isEnabled());
        d.device()->setCurrentText(QStringLiteral("/dev/ttyUSB7"));
        d.speed()->setCurrentText(QStringLiteral("38400"));
        d.capture()->setText(dir_->filePath(QStringLiteral("pass.kss")));
        // accept() is called directly, so the request is built on the accept path itself, not only
        // by the Receive button.
        d.accept();
        QVERIFY(d.request().has_value());
        QCOMPARE(d.request()->endpoint.kind, TncEndpoint::Kind::Serial);
        QCOMPARE(d.request()->endpoint.device, QStringLiteral("/dev/ttyUSB7"));
        QCOMPARE(d.request()->endpoint.baud, 38400);
    }
    // The same date, so only the serial choice, device and speed are under test here.
    ReceiveDialog next(*settings_, QDate(2024, 5, 1));
    QVERIFY(next.serialChoice()->isChecked());
    QCOMPARE(next.device()->currentText(), QStringLiteral("/dev/ttyUSB7"));
    QCOMPARE(next.speed()->currentText(), QStringLiteral("38400"));
}

void ReceiveDialogTest::refusesAndSaysWhy_data()
{
    // serial picks which field gets the tnc text: the device box when true, the host:port field
    // when false.
    QTest::addColumn<bool>("serial");
    QTest::addColumn<QString>("tnc");
    QTest::addColumn<QString>("capture");  // "@" is the test's folder
    QTest::addColumn<QString>("says");
    QTest::newRow("no port") << false << "localhost"
                             << "@/a.kss"
                             << "bad TNC \"localhost\": no port: expected HOST:PORT, or a serial device path starting "
                                "with /";
    QTest::newRow("port too high") << false << "localhost:99999"
                                   << "@/a.kss"
                                   << "bad TNC \"localhost:99999\": the port must be a number from 1 to 65535";
    QTest::newRow("device without a path") << true << "ttyUSB0"
                                           << "@/a.kss"
                                           << "A serial TNC is a device path such as /dev/ttyUSB0.";
    // A capture of blanks only counts as no capture at all.
    QTest::newRow("no capture") << false << "localhost:8001"
                                << "  "
                                << "Name the capture to record into.";
    // "@" alone is the test's folder itself, which exists and is a directory.
    QTest::newRow("capture is a folder") << false << "localhost:8001"
                                         << "@"
                                         << "@ is a folder; name a capture file in it.";
    // Long enough for two lines at the dialog's width.
    QTest::newRow("no port, a long name")
        << false << "the-tnc-of-the-club-station-up-on-the-roof.example.org"
        << "@/a.kss"
        << "bad TNC \"the-tnc-of-the-club-station-up-on-the-roof.example.org\": no port: expected HOST:PORT, or a "
           "serial device path starting with /";
}

// On a refusal the dialog stays open with no request, shows the reason, fits it on screen and
// writes nothing to settings.
void ReceiveDialogTest::refusesAndSaysWhy()
{
    QFETCH(bool, serial);
    QFETCH(QString, tnc);
    QFETCH(QString, capture);
    QFETCH(QString, says);
    ReceiveDialog d(*settings_, QDate(2024, 5, 1));
    if (serial) {
        d.serialChoice()->click();
        d.device()->setCurrentText(tnc);
    } else {
        d.hostPort()->setText(tnc);
    }
    // replace() changes capture in place; the result is also what the dialog is given.
    d.capture()->setText(capture.replace(QLatin1Char('@'), dir_->path()));
    // Shown, so that isVisible and the layout geometry checked below mean something.
    d.show();
    QTest::mouseClick(d.receiveButton(), Qt::LeftButton);
    QVERIFY(d.isVisible());
    QVERIFY(!d.request().has_value());
    QVERIFY(d.problem()->isVisible());
    QCOMPARE(d.problem()->text(), says.replace(QLatin1Char('@'), dir_->path()));
    // Whole: as tall as its lines at its width, inside the dialog, clear of the buttons.
    QCoreApplication::processEvents();
    // Read after pending events are processed, so the layout has had the chance to resize the
    // label for its new text.
    const QLabel* problem = d.problem();
    // heightForWidth is the height the wrapped text needs at the label's width; the long-name row
    // needs two lines.
    QVERIFY2(problem->height() >= problem->heightForWidth(problem->width()),
             qPrintable(
                 QStringLiteral("%1 px for %2").arg(problem->height()).arg(problem->heightForWidth(problem->width()))));
    QVERIFY(d.rect().contains(problem->geometry()));
    const QWidget* buttons = d.receiveButton()->parentWidget();
    // The button's parent widget stands for the whole row of buttons.
    QVERIFY(!problem->geometry().intersects(buttons->geometry()));
    // A refused dialog remembers nothing.
    QVERIFY(settings_->allKeys().isEmpty());
}

QTEST_MAIN(ReceiveDialogTest)
#include "ReceiveDialogTest.moc"
