/*
 * Turns the --sids options into a ForwardingRequest and runs the forwarding for one decode run.
 * ForwardingOptions::read starts from the stored station settings, lets the command line override
 * single fields, and gathers every usage problem into usageErrors rather than stopping at the
 * first. ForwardRun owns a SidsForwarder built from that request. Records from captures reach it
 * through spool(), and counts from live forwarding are added with countLive. start() comes first
 * and finish() last: finish waits for the server, prints the totals and gives the run's verdict.
 */
#include "Forwarding.h"

#include <QCommandLineParser>
#include <algorithm>
#include <cmath>
#include <set>

namespace corvane::cli {

namespace {

// Upper bound for --sids-wait: one day, 86400 seconds.
constexpr double kLongestWaitSeconds = 24 * 3600;
// A --sids value that keeps the server URL of the stored settings instead of naming one.
constexpr char kStoredServer[] = "stored";

// Every message goes to standard error with the program's name in front.
void say(const QString& line)
{
    // After what standard output holds so far, when both go to one terminal or file.
    std::fflush(stdout);
    std::fprintf(stderr, "corvane-decode: %s\n", line.toLocal8Bit().constData());
}

}  // namespace

ForwardingOptions::ForwardingOptions()
    : sids_(QStringLiteral("sids"),
            QStringLiteral("Forward every data frame to this SiDS telemetry server (http or https), such as "
                           "https://db.satnogs.org/api/telemetry/, or \"stored\": the server of the stored "
                           "station settings. Without FILE, send only what earlier runs left waiting."),
            QStringLiteral("URL")),
      callsign_(QStringLiteral("callsign"),
                QStringLiteral("The station's callsign, for --sids (default: the stored station settings)."),
                QStringLiteral("CALL")),
      latitude_(QStringLiteral("latitude"),
                QStringLiteral("The station's latitude in decimal degrees, north positive or ending in N or S, for "
                               "--sids (default: the stored station settings)."),
                QStringLiteral("DEG")),
      longitude_(QStringLiteral("longitude"),
                 QStringLiteral("The station's longitude in decimal degrees, east positive or ending in E or W, for "
                                "--sids (default: the stored station settings)."),
                 QStringLiteral("DEG")),
      norad_(QStringLiteral("norad"),
             QStringLiteral("The satellite's NORAD catalogue number, for --sids (default: the stored station "
                            "settings)."),
             QStringLiteral("ID")),
      wait_(QStringLiteral("sids-wait"),
            QStringLiteral("At the end, wait at most this long for the server to take the frames (default 30); "
                           "the next run sends what is left first."),
            QStringLiteral("SECONDS"))
{
}

ForwardingRequest ForwardingOptions::read(const QCommandLineParser& parser) const
{
    ForwardingRequest request;
    // These options mean nothing without --sids. Each one given alone adds its own usage error.
    const QCommandLineOption* companions[] = {&callsign_, &latitude_, &longitude_, &norad_, &wait_};
    if (!parser.isSet(sids_)) {
        for (const QCommandLineOption* option : companions) {
            if (parser.isSet(*option)) {
                request.usageErrors << QStringLiteral("--%1 goes with --sids URL").arg(option->names().front());
            }
        }
        // Returns without loading any station settings, so a run without --sids never reads the
        // settings file.
        return request;
    }
    request.wanted = true;
    // Stored settings are the base; each option given below replaces one field of this copy.
    request.station = loadStationSettings();

    struct Given {
        const QCommandLineOption& option;
        StationField field;
    };
    // The server URL is in this list so it goes through setStationField and the error naming like
    // the other fields.
    const Given given[] = {{callsign_, StationField::Callsign},
                           {latitude_, StationField::Latitude},
                           {longitude_, StationField::Longitude},
                           {norad_, StationField::NoradId},
                           {sids_, StationField::ServerUrl}};
    std::set<StationField> told;  // fields the command line gave, or said something about
    for (const Given& g : given) {
        if (!parser.isSet(g.option)) continue;
        // A service names no server on its command line, where every user's ps shows a
        // token in the URL: it forwards to the one its settings file holds.
        if (&g.option == &sids_ && parser.value(g.option) == QLatin1String(kStoredServer)) continue;
        told.insert(g.field);
        const QString name = g.option.names().front();
        const QString value = parser.value(g.option);
        // A blank value is reported here and never passed to setStationField. Its field is already
        // in told, so checkStation's complaint about it is not repeated below.
        if (value.trimmed().isEmpty()) {
            request.usageErrors << QStringLiteral("--%1 needs a value").arg(name);
        } else if (const auto problem = setStationField(request.station, g.field, value)) {
            // The message names no URL: a token in it must not end up in a log.
            request.usageErrors << QStringLiteral("--%1: %2").arg(name, problem->message);
        }
    }
    // Only problems with fields the command line did not touch get a hint. That hint names the
    // option for the field and the settings file path.
    for (const StationProblem& problem : checkStation(request.station)) {
        if (told.count(problem.field) > 0) continue;
        const Given& g =
            *std::find_if(std::begin(given), std::end(given), [&](const Given& x) { return x.field == problem.field; });
        request.usageErrors << QStringLiteral("%1 Give --%2, or store it with the window's Station... dialog (%3).")
                                   .arg(problem.message, g.option.names().front(), stationSettingsPath());
    }

    if (parser.isSet(wait_)) {
        bool ok = false;
        const double seconds = parser.value(wait_).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(seconds) || seconds < 0 || seconds > kLongestWaitSeconds) {
            request.usageErrors << QStringLiteral("--sids-wait needs a number of seconds from 0 to %1")
                                       .arg(kLongestWaitSeconds, 0, 'f', 0);
        } else {
            // Rounds to the nearest millisecond: 0.0004 gives 0 ms, 0.0005 gives 1 ms.
            request.wait = std::chrono::milliseconds(std::llround(seconds * 1000));
        }
    }
    return request;
}

// The forwarder gets its own copy of the station. The capture callback routes each record through
// spool(), so capture records land in the same spooled and unspooled totals.
ForwardRun::ForwardRun(const ForwardingRequest& request, Source source, ForwarderOptions options)
    : station_(request.station),
      wait_(request.wait),
      source_(source),
      forwarder_(std::make_unique<SidsForwarder>(request.station, std::move(options))),
      capture_([this](const SidsRecord& record) { return spool(record); })
{
    // Once per kind of trouble, as it happens: a refusal, the server out of reach, a full disk.
    QObject::connect(forwarder_.get(), &SidsForwarder::problem, forwarder_.get(), say);
}

ForwardRun::~ForwardRun() = default;

bool ForwardRun::start()
{
    // A failure may span several lines. Each one is printed as its own message with the same
    // prefix.
    if (forwarder_->start()) return true;
    for (const QString& line : forwarder_->errorString().split(QLatin1Char('\n')))
        say(QStringLiteral("frames cannot be forwarded: %1").arg(line));
    return false;
}

bool ForwardRun::spool(const SidsRecord& record)
{
    // forward reports whether the record went into the spool. Exactly one of the two totals grows
    // per record.
    const bool spooled = forwarder_->forward(record);
    ++(spooled ? spooled_ : unspooled_);
    return spooled;
}

// Live forwarding counts on its own side; its totals join this run's so finish() reports both
// sources together.
void ForwardRun::countLive(const LiveForwardCounts& counts)
{
    spooled_ += counts.spooled;
    unspooled_ += counts.unspooled;
    liveNotData_ += counts.notData;
}

bool ForwardRun::finish(bool inSummary)
{
    // Anything already written to standard output appears before the wait and before any problem
    // message emitted while draining.
    std::fflush(stdout);
    // Waits at most wait_; the result decides the closing message and the return value.
    const bool drained = forwarder_->drain(wait_);
    const SidsCounts sent = forwarder_->counts();
    const CaptureForwardCounts& read = capture_.counts();
    const bool captures = source_ == Source::Captures;
    // Frames that were not data are counted by both the capture reader and live forwarding, so
    // they are summed.
    const std::int64_t notData = read.notData + liveNotData_;
    // The server is only ever printed through redactedUrl, never as stored.
    const QString server = redactedUrl(station_.serverUrl);
    const auto n = [](std::int64_t count) { return static_cast<long long>(count); };

    // The summary form prints a table on standard output; otherwise one line goes to standard
    // error.
    if (inSummary) {
        std::printf("SiDS server:   %s\n", server.toLocal8Bit().constData());
        std::printf("spooled:       %lld\n", n(spooled_));
        if (captures) std::printf("untimed:       %lld (no readable timestamp: not forwarded)\n", n(read.untimed));
        if (notData > 0)
            std::printf("not data:      %lld (KISS commands and empty frames: not forwarded)\n", n(notData));
        if (unspooled_ > 0) std::printf("not spooled:   %lld\n", n(unspooled_));
        std::printf("forwarded:     %lld\n", n(sent.forwarded));
        std::printf("waiting:       %lld%s\n", n(sent.waiting),
                    sent.waiting > 0 ? " (sent first by the next run)" : "");
        if (sent.rejected > 0) {
            std::printf("rejected:      %lld (set aside in %s)\n", n(sent.rejected),
                        forwarder_->rejectedPath().toLocal8Bit().constData());
        } else {
            std::printf("rejected:      0\n");
        }
        // The table is complete before any line on standard error that follows.
        std::fflush(stdout);
    } else {
        QString line = QStringLiteral("SiDS server %1: %2 forwarded, %3 waiting, %4 rejected; this run spooled %5")
                           .arg(server)
                           .arg(sent.forwarded)
                           .arg(sent.waiting)
                           .arg(sent.rejected)
                           .arg(spooled_);
        if (captures) line += QStringLiteral(", %1 without a readable timestamp not forwarded").arg(read.untimed);
        if (notData > 0) line += QStringLiteral(", %1 KISS commands or empty frames not forwarded").arg(notData);
        if (unspooled_ > 0) line += QStringLiteral(", %1 not spooled").arg(unspooled_);
        say(line);
    }
    // Only when the wait ran out does the count still waiting and where it is kept get a message
    // of its own.
    if (!drained) {
        say(QStringLiteral("%1 frames wait in %2; the next run that forwards sends them first")
                .arg(sent.waiting)
                .arg(forwarder_->spoolPath()));
    }
    // Success needs all three at once. Drained but with one rejected frame, or with one record
    // that could not be spooled, still gives false.
    return drained && sent.rejected == 0 && unspooled_ == 0;
}

}  // namespace corvane::cli
