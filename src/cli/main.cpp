// corvane-decode: the decoder without a window, for scripts and servers. It runs the same
// "Open Kissfile" run as the window, on the files named on its command line.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cstdio>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Forwarding.h"
#include "LiveRun.h"
#include "RunOutput.h"
#include "SeriesOutput.h"
#include "Session.h"
#include "base/AvxState.h"
#include "base/Text.h"
#include "corvane/Version.h"
#include "reports/ReportFile.h"

namespace {

using corvane::Session;
using corvane::cli::absolutePath;
using corvane::cli::kChannelsHelp;
using corvane::cli::kSeriesHelp;
using corvane::cli::Output;
using corvane::cli::SeriesRequest;
using corvane::cli::seriesRequestOf;
using corvane::cli::writeSeries;
using corvane::cli::WrittenReport;

// Session hooks for a file run: a capture that cannot be opened is said on standard error and
// marks the run failed, which makes the exit status 1.
class CliHooks : public corvane::SessionHooks {
public:
    bool failed = false;
    void openError(const std::string& path, int code, const std::string& reason) override
    {
        failed = true;
        corvane::cli::sayOpenError(path, code, reason);
    }
};

// The names of the options that take a value, as an argument of their own ("--record 3"),
// from the options themselves: a new option cannot be forgotten here and have its value
// opened as a capture.
std::vector<std::string> valueTakers(const QList<QCommandLineOption>& options)
{
    std::vector<std::string> names;
    for (const QCommandLineOption& o : options) {
        // Options without a value name are flags and take no argument.
        if (o.valueName().isEmpty()) continue;
        // A one-letter name gets one dash and a longer one two, so "record" becomes "--record".
        // The "--record=3" form is one argument and needs no skipping.
        for (const QString& name : o.names()) names.push_back((name.size() == 1 ? "-" : "--") + name.toStdString());
    }
    return names;
}

// The FILE arguments exactly as the shell passed them. Qt's own list has been through a
// text conversion, which loses a file name that is not valid UTF-8; these bytes open it.
std::vector<std::string> rawPositionals(int argc, char** argv, const std::vector<std::string>& takeValues)
{
    std::vector<std::string> files;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        // A lone "-" counts as a FILE, as does every argument after "--".
        if (onlyFiles || a == "-" || !a.starts_with('-')) {
            files.emplace_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (std::find(takeValues.begin(), takeValues.end(), a) != takeValues.end()) {
            // The option's value is the next argument, so it is skipped rather than taken as a
            // capture.
            ++i;  // its value
        }
    }
    return files;
}

void appendHexInParts(Output& out, std::span<const std::uint8_t> bytes)
{
    // 64 KiB of bytes per piece. A frame of 200 000 bytes goes in pieces of 65536, 65536, 65536
    // and 3392, and partOfLine passes the text on whenever it reaches a megabyte.
    constexpr std::size_t kPart = std::size_t{1} << 16;
    for (std::size_t at = 0; at < bytes.size(); at += kPart) {
        corvane::appendHex(out.text(), bytes.subspan(at, std::min(kPart, bytes.size() - at)));
        out.partOfLine();
    }
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("corvane-decode"));
    QCoreApplication::setApplicationVersion(QString::fromLatin1(corvane::kVersion));

    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Decodes Corvane KISS capture files (.kss) as one run, in ascending order of their paths.\n"
                       "Without options it prints a short summary of what was read."));
    parser.addHelpOption();
    parser.addVersionOption();
    const QCommandLineOption tlm(QStringLiteral("tlm"), QStringLiteral("Write the TLM report of the record shown."));
    const QCommandLineOption csv(QStringLiteral("csv"), QStringLiteral("Write the CSV export of the run."));
    const QCommandLineOption record(QStringLiteral("record"),
                                    QStringLiteral("Show record N (clamped to the samples of channel 888)."),
                                    QStringLiteral("N"));
    const QCommandLineOption log(QStringLiteral("log"), QStringLiteral("Print the frame log's summary lines."));
    const QCommandLineOption hex(QStringLiteral("hex"), QStringLiteral("Print the frame log's hex lines."));
    const QCommandLineOption series(QStringLiteral("series"), kSeriesHelp, QStringLiteral("FILE"));
    const QCommandLineOption channels(QStringLiteral("channels"), kChannelsHelp, QStringLiteral("LIST"));
    QList<QCommandLineOption> options = {tlm, csv, record, log, hex, series, channels};
    const QCommandLineOption kiss(QStringLiteral("kiss"),
                                  QStringLiteral("Receive live from a TNC instead of reading files: a KISS server on "
                                                 "TCP (HOST:PORT) or a serial TNC (DEVICE[:BAUD])."),
                                  QStringLiteral("TNC"));
    const QCommandLineOption save(
        QStringLiteral("save"),
        QStringLiteral("With --kiss: record the frames into this capture (appended to). A name "
                       "with %Y, %m, %d (or %F) and %H is a new capture per UTC day (or "
                       "hour) of the frames' receive time: corvane-%Y-%m-%d.kss."),
        QStringLiteral("FILE.kss"));
    const QCommandLineOption retry(QStringLiteral("retry"),
                                   QStringLiteral("With --kiss: reconnect after a lost connection; only SIGINT or "
                                                  "SIGTERM ends the run."));
    options << kiss << save << retry;
    const corvane::cli::ForwardingOptions forwarding;
    options << forwarding.options();
    parser.addOptions(options);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Capture files."), QStringLiteral("FILE..."));
    // QCommandLineParser::process prints and exits for --help, --version and unknown options.
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const bool live = parser.isSet(kiss);
    // Exit status 2 marks a usage error, found before anything is read or connected.
    if (live && !args.isEmpty()) {
        std::fprintf(stderr, "corvane-decode: --kiss receives from a TNC; it reads no capture file\n");
        return 2;
    }
    if (!live && (parser.isSet(save) || parser.isSet(retry))) {
        std::fprintf(stderr, "corvane-decode: --save and --retry belong to --kiss\n");
        return 2;
    }
    int recordNumber = 0;
    if (parser.isSet(record)) {
        bool ok = false;
        // Text that is not a whole number, 0 or a negative number is refused.
        recordNumber = parser.value(record).toInt(&ok);
        if (!ok || recordNumber < 1) {
            std::fprintf(stderr, "corvane-decode: --record needs a whole number of 1 or more\n");
            return 2;
        }
    }
    const std::optional<SeriesRequest> seriesRequest = seriesRequestOf(parser, series, channels);
    if (!seriesRequest) return 2;
    // All forwarding errors are gathered and printed together, one line each.
    const corvane::cli::ForwardingRequest forwardRequest = forwarding.read(parser);
    if (!forwardRequest.usageErrors.isEmpty()) {
        for (const QString& e : forwardRequest.usageErrors)
            std::fprintf(stderr, "corvane-decode: %s\n", e.toLocal8Bit().constData());
        return 2;
    }
    const bool wantLog = parser.isSet(log), wantHex = parser.isSet(hex);
    const bool wantTlm = parser.isSet(tlm), wantCsv = parser.isSet(csv);
    // --record does not count as output, so a run with only --record still prints the summary.
    const bool summary = !(wantLog || wantHex || wantTlm || wantCsv || seriesRequest->wanted());
    // With no files and no TNC, only a plain spool drain is allowed: any output option or --record
    // makes it the usage error below.
    if (args.isEmpty() && !live) {
        // A station that was offline only wants to hand over what earlier runs left.
        if (forwardRequest.wanted && summary && !parser.isSet(record)) {
            corvane::cli::ForwardRun drain(forwardRequest, corvane::cli::ForwardRun::Source::Spool);
            // finish(true) prints the counts as summary lines; failing to start or to drain gives
            // exit status 1.
            return drain.start() && drain.finish(true) ? 0 : 1;
        }
        std::fprintf(stderr, "corvane-decode: no capture file given (see --help)\n");
        return 2;
    }
    std::vector<std::string> paths;
    if (!live) {
        std::vector<std::string> raw = rawPositionals(argc, argv, valueTakers(options));
        // When the raw scan finds a different number of files than Qt does, Qt's list is used
        // instead, encoded back to bytes.
        if (raw.size() != static_cast<std::size_t>(args.size())) {
            raw.clear();
            for (const QString& a : args) raw.push_back(QFile::encodeName(a).toStdString());
        }
        // Absolute paths let the clash check compare names and give the reports a fixed place.
        for (const std::string& a : raw) paths.push_back(absolutePath(a));
    }
    // Empty when --save is not given.
    const std::string saveAs = QFile::encodeName(parser.value(save)).toStdString();
    {
        // The reports go beside the run's current file: the last capture in the order the run
        // reads them, or the one being recorded.
        const std::string current =
            live ? (saveAs.empty() ? std::string() : absolutePath(saveAs))
                 : (paths.empty() ? std::string() : *std::max_element(paths.begin(), paths.end()));
        std::vector<corvane::cli::NamedOutput> outputs;
        if (!current.empty() && wantTlm) outputs.push_back({"--tlm", corvane::reportPath(current, ".tlm")});
        if (!current.empty() && wantCsv) outputs.push_back({"--csv", corvane::reportPath(current, ".csv")});
        // The capture being recorded is itself an output, so a report path that equals it is
        // refused.
        if (live && !current.empty()) outputs.push_back({"--save", current});
        if (seriesRequest->toFile()) outputs.push_back({"--series", absolutePath(seriesRequest->path)});
        // Checked before any file is written or any connection is made, so a clash is a usage
        // error.
        if (const auto clash = corvane::cli::sameFileOutputs(outputs)) {
            std::fprintf(stderr, "corvane-decode: %s\n", clash->c_str());
            return 2;
        }
    }

    std::unique_ptr<corvane::cli::ForwardRun> forward;
    if (forwardRequest.wanted) {
        using Source = corvane::cli::ForwardRun::Source;
        // Only constructed here. runLive starts it after its own usage checks, and a file run
        // starts it below.
        forward = std::make_unique<corvane::cli::ForwardRun>(forwardRequest, live ? Source::Tnc : Source::Captures);
    }
    if (live)
        return corvane::cli::runLive({parser.value(kiss), saveAs, wantLog, wantHex, wantTlm, wantCsv,
                                      parser.isSet(retry), recordNumber, *seriesRequest, forward.get()});

    Session session;
    CliHooks hooks;
    bool forwardFailed = false;
    // A forwarder that fails to start only drops forwarding: the run still decodes, and the exit
    // status becomes 1.
    if (forward && !forward->start()) {
        forward.reset();
        forwardFailed = true;
    }
    corvane::SessionHooksFanOut allHooks{&hooks};
    // The capture hooks are added only when forwarding started, so frames reach the forwarder only
    // then.
    if (forward) allHooks.add(&forward->capture());
    session.setHooks(&allHooks);
    // The frame log is kept only when it is printed, and the series only when it is asked for.
    session.setLogEnabled(wantLog || wantHex);
    session.setSeriesEnabled(seriesRequest->wanted());
    session.openFiles(paths);
    // Done after openFiles, since it moves among the records of the run just read.
    if (recordNumber > 0) session.moveScroller(recordNumber);

    bool failed = hooks.failed;
    Output out;
    {
        // Each report ends in a flush to disk that waits for the device, and the CSV export
        // of a big run takes about as long to put together as the log takes to print: the
        // reports are written on a second thread while the log prints. They only read the
        // run, as printing does; their status lines still come after the log, in order.
        std::future<std::vector<WrittenReport>> reports = std::async(
            std::launch::async, [&] { return corvane::cli::writeReports(session, wantTlm, wantCsv, *seriesRequest); });

        corvane::clearAvxUpperState();
        const corvane::FrameLog& log = session.log();
        if (wantLog)
            for (std::size_t i = 0; i < log.size(); ++i) {
                // Each summary line ends with out.line(), which passes the text on at a megabyte.
                log.appendSummaryLine(out.text(), i);
                out.line();
            }
        if (wantHex)
            for (std::size_t i = 0; i < log.size(); ++i) {
                appendHexInParts(out, log.hexBytes(i));
                out.line();
            }
        if (seriesRequest->toStandardOutput())
            writeSeries(session.series(), seriesRequest->filter, out.text(), [&out] { out.flush(); });
        // get() waits for the report thread, and rethrows any exception it threw, before the
        // status lines are printed after the log.
        if (!corvane::cli::sayReports(reports.get(), session, *seriesRequest, out)) failed = true;
        out.flush();
    }
    // Printed with printf after out.flush(), so the summary follows all buffered text.
    if (summary) corvane::cli::printSummary(session, paths.size());
    // The forwarding counts come after the summary; inSummary decides whether they are summary
    // lines or one line on standard error.
    if (forward && !forward->finish(summary)) forwardFailed = true;
    // Checked last, so that the summary's and the forwarding's printf output are covered too.
    if (out.writeFailed()) failed = true;
    return failed || forwardFailed ? 1 : 0;
}
