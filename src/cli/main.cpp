// corvane-decode: the decoder without a window, for scripts and servers. It runs the same
// "Open Kissfile" run as the window, on the files named on its command line.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "Forwarding.h"
#include "LiveRun.h"
#include "SeriesOutput.h"
#include "Session.h"
#include "base/AvxState.h"
#include "base/Text.h"
#include "corvane/Version.h"
#include "reports/ReportFile.h"

namespace {

using corvane::Session;
using corvane::cli::kChannelsHelp;
using corvane::cli::kSeriesHelp;
using corvane::cli::SeriesRequest;
using corvane::cli::seriesRequestOf;
using corvane::cli::writeSeries;

class Output {
public:
    explicit Output(std::FILE* f) : f_(f) { buffer_.reserve(kFlushAt + 4096); }
    ~Output() { flush(); }
    std::string& text() { return buffer_; }
    void line()
    {
        buffer_ += '\n';
        if (buffer_.size() >= kFlushAt) flush();
    }
    // Within a line: a frame of gigabytes has a hex line three times as long, which is
    // written as it is made instead of held whole.
    void partOfLine()
    {
        if (buffer_.size() >= kFlushAt) flush();
    }
    void line(std::string_view s)
    {
        buffer_ += s;
        line();
    }
    void flush()
    {
        if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), f_) != buffer_.size() && error_ == 0)
            error_ = errno;
        buffer_.clear();
        if (std::fflush(f_) != 0 && error_ == 0) error_ = errno;
    }
    // The system's error number of the first write that failed; 0 while none has.
    int error() const { return error_; }

private:
    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    std::FILE* f_;
    std::string buffer_;
    int error_ = 0;
};

class CliHooks : public corvane::SessionHooks {
public:
    bool failed = false;
    corvane::SessionHooks* forward = nullptr;  // with --sids: the run's data frames go there too
    void openError(const std::string& path, int code, const std::string& reason) override
    {
        failed = true;
        std::fprintf(stderr, "corvane-decode: %s: %s (error %d)\n", path.c_str(), reason.c_str(), code);
    }
    bool yieldToEvents() override { return forward ? forward->yieldToEvents() : true; }
    PerFrameCalls perFrameCalls() const override { return forward ? forward->perFrameCalls() : PerFrameCalls{}; }
    void timestampHandled(std::span<const std::uint8_t> frame) override
    {
        if (forward) forward->timestampHandled(frame);
    }
    void frameHandled(const corvane::FrameEvent& event) override
    {
        if (forward) forward->frameHandled(event);
    }
};

// The FILE arguments exactly as the shell passed them. Qt's own list has been through a
// text conversion, which loses a file name that is not valid UTF-8; these bytes open it.
std::vector<std::string> rawPositionals(int argc, char** argv)
{
    std::vector<std::string> files;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        const std::string_view a = argv[i];
        if (onlyFiles || a == "-" || !a.starts_with('-')) {
            files.emplace_back(a);
        } else if (a == "--") {
            onlyFiles = true;
        } else if (a == "--record" || a == "--series" || a == "--channels" ||
                   corvane::cli::ForwardingOptions::takesValue(a)) {
            ++i;  // its value
        }
    }
    return files;
}

std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    return ec ? path : p.lexically_normal().string();
}

void appendHexInParts(Output& out, std::span<const std::uint8_t> bytes)
{
    constexpr std::size_t kPart = std::size_t{1} << 16;
    for (std::size_t at = 0; at < bytes.size(); at += kPart) {
        corvane::appendHex(out.text(), bytes.subspan(at, std::min(kPart, bytes.size() - at)));
        out.partOfLine();
    }
}

void printSummary(const Session& s, std::size_t files)
{
    const corvane::RunSummary run = s.summary();
    std::printf("files read:    %d of %zu\n", run.filesRead, files);
    std::printf("data frames:   %lld\n", static_cast<long long>(run.dataFrames));
    std::printf("frames per message type (application/message):\n");
    for (const corvane::MessageCount& m : run.perMessage) {
        const std::string name = m.decoder.empty() ? "(no decoder)" : std::string(m.decoder);
        std::printf("  %3d/%-3d  %-30s %lld\n", m.application, m.message, name.c_str(),
                    static_cast<long long>(m.frames));
    }
    std::printf("channels holding samples: %d (%lld samples)\n", run.channelsWithSamples,
                static_cast<long long>(run.samples));
    if (!s.AmradText().empty()) std::printf("AMRAD message: %s\n", s.AmradText().c_str());
}

// Said once, after the CSV export: the values it lacks because their channels were full,
// and where every value is. On standard error, so that the output stays what scripts read.
void notKeptNote(const Session& s)
{
    const std::string lacking = corvane::notKeptText(s.notKept());
    if (lacking.empty()) return;
    std::fprintf(stderr,
                 "corvane-decode: %s: %s; the time-series export has every value: corvane-decode --series FILE.csv\n",
                 corvane::reportPath(s.CurrentFile(), ".csv").c_str(), lacking.c_str());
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
    parser.addOptions({tlm, csv, record, log, hex, series, channels});
    const QCommandLineOption kiss(QStringLiteral("kiss"),
                                  QStringLiteral("Receive live from a TNC instead of reading files: a KISS server on "
                                                 "TCP (HOST:PORT) or a serial TNC (DEVICE[:BAUD])."),
                                  QStringLiteral("TNC"));
    const QCommandLineOption save(QStringLiteral("save"),
                                  QStringLiteral("With --kiss: record the frames into this capture (appended to)."),
                                  QStringLiteral("FILE.kss"));
    const QCommandLineOption retry(QStringLiteral("retry"),
                                   QStringLiteral("With --kiss: reconnect after a lost connection; only SIGINT or "
                                                  "SIGTERM ends the run."));
    parser.addOptions({kiss, save, retry});
    const corvane::cli::ForwardingOptions forwarding;
    forwarding.addTo(parser);
    parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Capture files."), QStringLiteral("FILE..."));
    parser.process(app);

    const QStringList args = parser.positionalArguments();
    const bool live = parser.isSet(kiss);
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
        recordNumber = parser.value(record).toInt(&ok);
        if (!ok || recordNumber < 1) {
            std::fprintf(stderr, "corvane-decode: --record needs a whole number of 1 or more\n");
            return 2;
        }
    }
    const std::optional<SeriesRequest> seriesRequest = seriesRequestOf(parser, series, channels);
    if (!seriesRequest) return 2;
    const corvane::cli::ForwardingRequest forwardRequest = forwarding.read(parser);
    if (!forwardRequest.usageErrors.isEmpty()) {
        for (const QString& e : forwardRequest.usageErrors)
            std::fprintf(stderr, "corvane-decode: %s\n", e.toLocal8Bit().constData());
        return 2;
    }
    const bool wantLog = parser.isSet(log), wantHex = parser.isSet(hex);
    const bool wantTlm = parser.isSet(tlm), wantCsv = parser.isSet(csv);
    const bool summary = !(wantLog || wantHex || wantTlm || wantCsv || seriesRequest->wanted());
    if (args.isEmpty() && !live) {
        // A station that was offline only wants to hand over what earlier runs left.
        if (forwardRequest.wanted && summary && !parser.isSet(record)) {
            corvane::cli::ForwardRun drain(forwardRequest, corvane::cli::ForwardRun::Source::Spool);
            return drain.start() && drain.finish(true) ? 0 : 1;
        }
        std::fprintf(stderr, "corvane-decode: no capture file given (see --help)\n");
        return 2;
    }
    std::unique_ptr<corvane::cli::ForwardRun> forward;
    if (forwardRequest.wanted) {
        using Source = corvane::cli::ForwardRun::Source;
        forward = std::make_unique<corvane::cli::ForwardRun>(forwardRequest, live ? Source::Tnc : Source::Captures);
    }
    if (live)
        return corvane::cli::runLive(
            {parser.value(kiss), QFile::encodeName(parser.value(save)).toStdString(), wantLog, wantHex, wantTlm,
             wantCsv, parser.isSet(retry), recordNumber, *seriesRequest, forward.get()},
            printSummary);

    std::vector<std::string> raw = rawPositionals(argc, argv);
    if (raw.size() != static_cast<std::size_t>(args.size())) {
        raw.clear();
        for (const QString& a : args) raw.push_back(QFile::encodeName(a).toStdString());
    }
    std::vector<std::string> paths;
    for (const std::string& a : raw) paths.push_back(absolutePath(a));

    Session session;
    CliHooks hooks;
    bool forwardFailed = false;
    if (forward && !forward->start()) {
        forward.reset();
        forwardFailed = true;
    }
    if (forward) hooks.forward = &forward->capture();
    session.setHooks(&hooks);
    session.setLogEnabled(wantLog || wantHex);
    session.setSeriesEnabled(seriesRequest->wanted());
    session.openFiles(paths);
    if (recordNumber > 0) session.moveScroller(recordNumber);

    bool failed = hooks.failed;
    int outputError = 0;
    {
        // Each report ends in a flush to disk that waits for the device, and the CSV export
        // of a big run takes about as long to put together as the log takes to print: the
        // reports are written on a second thread while the log prints. They only read the
        // run, as printing does; their status lines still come after the log, in order.
        struct Written {
            bool failed;
            std::string status;
            bool csv = false;
        };
        auto writeReports = [&session, wantTlm, wantCsv, &seriesRequest] {
            std::vector<Written> written;
            auto write = [&](bool wanted, void (Session::*command)()) {
                if (!wanted) return;
                (session.*command)();
                written.push_back({session.lastWriteFailed(), session.StatusText(), command == &Session::WriteCSVFile});
            };
            write(wantTlm, &Session::WriteTLMFile);
            write(wantCsv, &Session::WriteCSVFile);
            if (seriesRequest->toFile()) {
                session.WriteSeriesFile(absolutePath(seriesRequest->path), seriesRequest->filter);
                written.push_back({session.lastWriteFailed(), session.StatusText()});
            }
            return written;
        };
        std::future<std::vector<Written>> reports = std::async(std::launch::async, writeReports);

        corvane::clearAvxUpperState();
        Output out(stdout);
        const corvane::FrameLog& log = session.log();
        if (wantLog)
            for (std::size_t i = 0; i < log.size(); ++i) {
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
        for (const Written& report : reports.get()) {
            if (report.failed) {
                failed = true;
                out.flush();
                std::fprintf(stderr, "corvane-decode: %s\n", report.status.c_str());
            } else if (seriesRequest->toStandardOutput()) {
                // Standard output holds the series: nothing may follow it there.
                out.flush();
                std::fprintf(stderr, "corvane-decode: %s\n", report.status.c_str());
            } else {
                out.line(report.status);
            }
            if (!report.failed && report.csv) {
                out.flush();  // the note after the line it is about, on a terminal too
                notKeptNote(session);
            }
        }
        out.flush();
        outputError = out.error();
    }
    if (summary) printSummary(session, paths.size());
    if (forward && !forward->finish(summary)) forwardFailed = true;
    // A full disk behind standard output is a failed run, not a finished one.
    errno = 0;
    if (std::fflush(stdout) != 0 || std::ferror(stdout) || outputError != 0) {
        const int code = outputError != 0 ? outputError : errno;
        std::fprintf(stderr, "corvane-decode: standard output: %s\n", code != 0 ? std::strerror(code) : "write error");
        failed = true;
    }
    return failed || forwardFailed ? 1 : 0;
}
