#include "LiveRun.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <QEventLoop>
#include <QFile>
#include <QSocketNotifier>
#include <QStringList>
#include <cerrno>
#include <cstdio>
#include <memory>
#include <utility>
#include <vector>

#include "Forwarding.h"
#include "LiveReceiver.h"
#include "RunOutput.h"
#include "Session.h"
#include "base/Text.h"
#include "intake/FrameLog.h"

namespace corvane::cli {

namespace {

// SIGINT and SIGTERM end the run as the TNC closing the connection does: the handler only
// writes a byte into a pipe that the event loop watches. Each is caught once; a second one
// ends the program at once, as a user who presses Ctrl-C twice expects.
int signalPipe = -1;

void onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t ignored = ::write(signalPipe, &byte, 1);
    errno = saved;
}

class SignalWatch {
public:
    SignalWatch()
    {
        if (::pipe2(fds_, O_CLOEXEC | O_NONBLOCK) != 0) return;
        signalPipe = fds_[1];
        struct sigaction action {};
        action.sa_handler = onSignal;
        sigemptyset(&action.sa_mask);
        action.sa_flags = SA_RESETHAND | SA_RESTART;
        ::sigaction(SIGINT, &action, &oldInt_);
        ::sigaction(SIGTERM, &action, &oldTerm_);
        notifier_ = std::make_unique<QSocketNotifier>(fds_[0], QSocketNotifier::Read);
    }
    ~SignalWatch()
    {
        if (!notifier_) return;
        notifier_.reset();
        ::sigaction(SIGINT, &oldInt_, nullptr);
        ::sigaction(SIGTERM, &oldTerm_, nullptr);
        signalPipe = -1;
        ::close(fds_[0]);
        ::close(fds_[1]);
    }
    SignalWatch(const SignalWatch&) = delete;
    SignalWatch& operator=(const SignalWatch&) = delete;
    QSocketNotifier* notifier() const { return notifier_.get(); }

private:
    int fds_[2] = {-1, -1};
    struct sigaction oldInt_ {};
    struct sigaction oldTerm_ {};
    std::unique_ptr<QSocketNotifier> notifier_;
};

// Each frame's lines as it is handled, written out once per piece of the stream the TNC
// sent: the frames of one piece arrived at the same moment.
class LiveLines : public SessionHooks {
public:
    LiveLines(Output& out, bool log, bool hex) : out_(out), log_(log), hex_(hex) {}
    bool failed = false;

    PerFrameCalls perFrameCalls() const override { return {log_ || hex_, false}; }
    void frameHandled(const FrameEvent& e) override
    {
        if (log_) {
            appendSummaryLine(out_.text(), e.number, e.stamp, e.counter, e.application, e.message);
            out_.line();
        }
        if (hex_) {
            // The log's hex line: positions 2 onward, the type byte left out.
            if (e.bytes.size() > 1) appendHex(out_.text(), e.bytes.subspan(1));
            out_.line();
        }
    }
    void openError(const std::string& path, int code, const std::string& reason) override
    {
        failed = true;
        out_.flush();
        sayOpenError(path, code, reason);
    }

private:
    Output& out_;
    bool log_, hex_;
};

void status(const QString& text) { std::fprintf(stderr, "corvane-decode: %s\n", qPrintable(text)); }

bool summaryWanted(const LiveRunOptions& o) { return !(o.log || o.hex || o.tlm || o.csv || o.series.wanted()); }

// Frames the TNC sent that are not data frames of the pass, each kind only when there were
// any: as lines of the summary, or as one line on standard error when standard output holds
// other things.
struct DropKind {
    std::uint64_t LiveIntakeCounters::*count;
    const char* label;  // the summary line's, as wide as "data frames:   "
    const char* words;
};
constexpr DropKind kDropKinds[] = {
    {&LiveIntakeCounters::nonDataDropped, "non-data:      ", "KISS commands and the like"},
    {&LiveIntakeCounters::oversizedDropped, "oversized:     ", "over 1 MiB"},
    {&LiveIntakeCounters::partialDropped, "cut off:       ", "by the end of a connection"},
};

void printDrops(const LiveIntakeCounters& c)
{
    for (const DropKind& k : kDropKinds)
        if (c.*k.count > 0)
            std::printf("%s%llu (%s, dropped on reception)\n", k.label, static_cast<unsigned long long>(c.*k.count),
                        k.words);
}

void sayDrops(const LiveIntakeCounters& c, bool onStandardError)
{
    if (!onStandardError) return;
    QStringList parts;
    for (const DropKind& k : kDropKinds)
        if (c.*k.count > 0)
            parts << QStringLiteral("%1 %2 (%3)")
                         .arg(c.*k.count)
                         .arg(QString::fromLatin1(k.label).section(QLatin1Char(':'), 0, 0), QLatin1String(k.words));
    if (!parts.isEmpty()) status(QStringLiteral("dropped on reception: %1").arg(parts.join(QStringLiteral(", "))));
}

}  // namespace

int runLive(const LiveRunOptions& options)
{
    QString error;
    const std::optional<TncEndpoint> endpoint = parseTncEndpoint(options.tnc, &error);
    if (!endpoint) {
        status(error);
        return 2;
    }
    if ((options.tlm || options.csv) && options.save.empty()) {
        status(QStringLiteral("--tlm and --csv name the reports after the capture: give --save FILE.kss with --kiss"));
        return 2;
    }
    const std::string capture = options.save.empty() ? std::string() : absolutePath(options.save);
    if (const std::string problem = capturePatternProblem(capture); !problem.empty()) {
        status(QStringLiteral("--save: %1").arg(QString::fromStdString(problem)));
        return 2;
    }

    Session session;
    Output out;
    LiveLines lines(out, options.log, options.hex);
    session.setHooks(&lines);
    // The lines are printed as the frames come; a run of days must not keep them all.
    session.setLogEnabled(false);
    session.setSeriesEnabled(options.series.wanted());

    LiveReceiver receiver(session);
    receiver.setReconnect(options.retry);
    SignalWatch interrupts;
    QEventLoop loop;
    bool ended = false, failed = false;
    auto end = [&] {
        ended = true;
        loop.quit();
    };
    if (interrupts.notifier()) QObject::connect(interrupts.notifier(), &QSocketNotifier::activated, &loop, end);

    bool connectingSaid = false;
    QObject::connect(&receiver, &LiveReceiver::stateChanged, &loop, [&](TncLink::State state, const QString& text) {
        // The first attempt is worth a line (a host that does not answer takes a while);
        // each retry's is not: the line before it said when it comes.
        if (state == TncLink::State::Connecting && std::exchange(connectingSaid, true)) return;
        status(text);
    });
    QObject::connect(&receiver, &LiveReceiver::lost, &loop, [&](const QString&, bool closedByPeer) {
        if (options.retry) return;
        // A TNC that quits closes the connection in good order: the pass is over.
        if (!closedByPeer) failed = true;
        end();
    });
    QObject::connect(&receiver, &LiveReceiver::framesArrived, &loop, [&] { out.flush(); });
    QObject::connect(&receiver, &LiveReceiver::recordingFailed, &loop, [&](const QString& reason) {
        out.flush();
        status(QStringLiteral("%1 cannot be written: %2; receiving goes on, the frames wait")
                   .arg(QFile::decodeName(QByteArray::fromStdString(capture)), reason));
    });
    QObject::connect(&receiver, &LiveReceiver::recordingResumed, &loop, [&](quint64 lostPairs) {
        out.flush();
        QString text = QStringLiteral("%1 is written again").arg(QFile::decodeName(QByteArray::fromStdString(capture)));
        if (lostPairs > 0) text += QStringLiteral("; %1 frames could not be kept meanwhile").arg(lostPairs);
        status(text);
    });

    bool connected = false;
    QObject::connect(&receiver, &LiveReceiver::stateChanged, &loop, [&](TncLink::State state, const QString&) {
        if (state == TncLink::State::Connected) connected = true;
    });
    // Another program forwards this station's live frames: this run receives and records, and
    // says so at once; its counts then show that it spooled nothing.
    QObject::connect(&receiver, &LiveReceiver::forwardingRefused, &loop, [&](const QString& message) {
        out.flush();
        status(message);
        failed = true;
    });

    // After the usage checks: starting sends what earlier runs left.
    ForwardRun* forward = options.forward;
    if (forward && !forward->start()) {
        forward = nullptr;
        failed = true;
    }
    if (forward) receiver.setForwarder(&forward->forwarder());

    if (!receiver.start(*endpoint, capture, &error)) {
        status(error);
        return 1;
    }
    out.flush();  // what the capture held already
    if (!ended) loop.exec();

    if (!receiver.stop()) {
        failed = true;
        out.flush();
        status(QStringLiteral("%1: %2 frames could not be recorded")
                   .arg(QFile::decodeName(QByteArray::fromStdString(capture)))
                   .arg(receiver.pairsLost()));
    }
    failed = failed || lines.failed;
    if (forward) forward->countLive(receiver.forwarding().counts());
    receiver.setForwarder(nullptr);
    out.flush();  // the drops are said after the lines of the frames before them
    sayDrops(receiver.counters(), !summaryWanted(options));

    if (!connected) {
        // Nothing was received: there is no run to sum up or report on, and the capture this
        // run made (empty) is gone again. What earlier runs left still went to the server.
        out.flush();
        if (forward && !forward->finish(false)) failed = true;
        return failed ? 1 : 0;  // 1 unless a signal ended a run that was retrying
    }

    // As a file run ends: the record shown, the reports, the series, the summary; in the
    // order a file run prints them.
    session.finishLiveRun();
    if (options.record > 0) session.moveScroller(options.record);
    const std::vector<WrittenReport> written = writeReports(session, options.tlm, options.csv, options.series);
    if (options.series.toStandardOutput())
        writeSeries(session.series(), options.series.filter, out.text(), [&out] { out.flush(); });
    if (!sayReports(written, session, options.series, out)) failed = true;
    out.flush();
    const bool summary = summaryWanted(options);
    if (summary) {
        printSummary(session, capture.empty() ? 0 : 1);
        printDrops(receiver.counters());
    }
    if (forward && !forward->finish(summary)) failed = true;
    if (out.writeFailed()) failed = true;
    return failed ? 1 : 0;
}

}  // namespace corvane::cli
