// corvane-decoder: the window of the Corvane telemetry decoder.

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRadioButton>
#include <QTabWidget>
#include <QTimer>
#include <cstdio>
#include <cstring>
#include <memory>
#include <optional>

#include "Artwork.h"
#include "FrameLogModel.h"
#include "LiveController.h"
#include "MainWindow.h"
#include "ReceiveDialog.h"
#include "StationForwarding.h"
#include "corvane/Version.h"

using corvane::ui::MainWindow;

namespace {

// --help and --version answer on a terminal without any display.
bool onlyAsksForInformation(int argc, char** argv)
{
    for (int i = 1; i < argc; ++i)
        for (const char* option : {"-h", "--help", "-?", "-v", "--version"})
            if (std::strcmp(argv[i], option) == 0) return true;
    return false;
}

// The FILE arguments as the shell passed them (QApplication has taken its own options out).
// Qt's list has been through a text conversion, which loses a name that is not valid UTF-8.
// The options that take a value come from the options themselves, so that a new one cannot
// be left out here and have its value opened as a capture.
QList<QByteArray> rawFiles(int argc, char** argv, const QList<QCommandLineOption>& options)
{
    QList<QByteArray> takeValues;
    for (const QCommandLineOption& o : options)
        if (!o.valueName().isEmpty())
            for (const QString& name : o.names()) takeValues << (name.size() == 1 ? "-" : "--") + name.toUtf8();
    QList<QByteArray> files;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a(argv[i]);
        if (onlyFiles || a == "-" || !a.startsWith('-'))
            files << a;
        else if (a == "--")
            onlyFiles = true;
        else if (takeValues.contains(a))
            ++i;  // its value
    }
    return files;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication::setApplicationName(QStringLiteral("corvane-decoder"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(corvane::kVersion));
    const std::unique_ptr<QCoreApplication> instance(
        onlyAsksForInformation(argc, argv) ? new QCoreApplication(argc, argv) : new QApplication(argc, argv));
    QCoreApplication& app = *instance;

    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Shows the telemetry of Corvane KISS capture files (.kss): every channel, its history as a chart,\n"
        "and every data frame. Capture files given here are opened at start-up as one run."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption bench(
        QStringLiteral("bench-open"),
        QStringLiteral("Open the FILEs as the Open command does, print the milliseconds until channel 888 is "
                       "shown, and quit."));
    parser.addOption(bench);
    const QCommandLineOption kiss(QStringLiteral("kiss"),
                                  QStringLiteral("Receive from a TNC at start-up, as \"File > Receive from TNC...\" "
                                                 "does: a KISS server on TCP (HOST:PORT) or a serial TNC "
                                                 "(DEVICE[:BAUD])."),
                                  QStringLiteral("TNC"));
    const QCommandLineOption save(
        QStringLiteral("save"),
        QStringLiteral("With --kiss: the capture to record into (appended to); by default "
                       "corvane-<UTC date>.kss in the captures folder the receive dialog proposes."),
        QStringLiteral("FILE.kss"));
    const QList<QCommandLineOption> ownOptions = {bench, kiss, save};
    parser.addOptions({kiss, save});
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Capture files to open."),
                                 QStringLiteral("[FILE...]"));
    parser.process(app);

    QApplication::setDesktopFileName(QStringLiteral("corvane-decoder"));
    QApplication::setWindowIcon(corvane::ui::appIcon());
    QApplication::setStyle(QStringLiteral("Fusion"));

    QList<QByteArray> files = rawFiles(argc, argv, ownOptions);
    if (files.size() != parser.positionalArguments().size()) {
        files.clear();
        for (const QString& f : parser.positionalArguments()) files << QFile::encodeName(f);
    }
    const bool benchmark = parser.isSet(bench);
    if (benchmark && files.isEmpty()) {
        std::fprintf(stderr, "corvane-decoder: --bench-open needs capture files\n");
        return 2;
    }

    std::optional<corvane::ui::ReceiveRequest> receive;
    if (parser.isSet(kiss)) {
        if (benchmark || !files.isEmpty()) {
            std::fprintf(stderr, "corvane-decoder: --kiss receives from a TNC; it opens no capture file\n");
            return 2;
        }
        QString error;
        const std::optional<corvane::TncEndpoint> endpoint = corvane::parseTncEndpoint(parser.value(kiss), &error);
        if (!endpoint) {
            std::fprintf(stderr, "corvane-decoder: %s\n", qPrintable(error));
            return 2;
        }
        QString capture = parser.value(save);
        if (capture.isEmpty())
            capture = corvane::ui::ReceiveDialog::defaultCapture(QDateTime::currentDateTimeUtc().date());
        QDir().mkpath(QFileInfo(capture).absolutePath());
        receive = corvane::ui::ReceiveRequest{*endpoint, QFileInfo(capture).absoluteFilePath()};
    } else if (parser.isSet(save)) {
        std::fprintf(stderr, "corvane-decoder: --save belongs to --kiss\n");
        return 2;
    }

    MainWindow::Options options;
    options.programDir = QCoreApplication::applicationDirPath();
    if (benchmark) {
        // Nobody is there to close a message box: say it on stderr and go on.
        options.seams.message = [](QWidget*, corvane::ui::MessageIcon, const QString& title, const QString& text) {
            std::fprintf(stderr, "corvane-decoder: %s: %s\n", qPrintable(title),
                         qPrintable(QString(text).replace(QLatin1String("\r\n"), QLatin1String(" "))));
        };
    }
    MainWindow window(options);
    // Forwarding has no place in a measurement of opening a capture.
    if (!benchmark) new corvane::ui::StationForwarding(window);  // owned by the window
    window.show();

    int exitCode = 0;
    if (benchmark) {
        QTimer::singleShot(0, &window, [&] {
            QElapsedTimer timer;
            timer.start();
            window.openCaptureFiles(files);
            QCoreApplication::processEvents();  // shown means painted
            const qint64 ms = timer.elapsed();
            std::printf("%lld\n", static_cast<long long>(ms));
            if (window.session().view().CurrentChannel != 888) exitCode = 1;

            // What a user does next: another channel, then back to 888 (a full one on a big
            // capture), each until the chart is painted; then the log's last line.
            timer.restart();
            window.Option1(889)->click();
            window.Option1(888)->click();
            QCoreApplication::processEvents();
            std::printf("chart: two selections, painted: %lld ms\n", static_cast<long long>(timer.elapsed()));
            timer.restart();
            window.SSTab1()->setCurrentIndex(window.SSTab1()->count() - 1);
            window.List2()->scrollToBottom();
            window.Text3()->scrollToBottom();
            QCoreApplication::processEvents();
            std::printf("log: last line shown: %lld ms\n", static_cast<long long>(timer.elapsed()));
            std::fflush(stdout);
            QCoreApplication::exit(exitCode);
        });
    } else if (!files.isEmpty()) {
        QTimer::singleShot(0, &window, [&] { window.openCaptureFiles(files); });
    } else if (receive) {
        QTimer::singleShot(0, &window, [&] { window.receiveFrom(*receive); });
    }
    const int rc = QCoreApplication::exec();
    return benchmark ? exitCode : rc;
}
