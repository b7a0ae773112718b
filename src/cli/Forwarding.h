#pragma once

// corvane-decode --sids: the frames of the run forwarded to a SiDS telemetry server.
//
// The station's settings come from the command line, and where an option is not given, from
// the stored station settings that the window's "Station..." dialog writes; the command line
// never changes them. The stored "forwarding" switch is the window's: this program forwards
// when --sids names a server, and only then. Everything is checked before the first frame is
// read: a bad or missing setting is a usage error.
//
// At the end the program waits for the spool to drain, --sids-wait seconds at most, and
// leaves the rest to the next run of any forwarding program, which sends it first. Given no
// capture, the run does only that.

#include <QCommandLineOption>
#include <QStringList>
#include <chrono>
#include <cstdio>
#include <memory>

#include "CaptureForwarding.h"
#include "LiveForwarding.h"
#include "SidsForwarder.h"
#include "StationSettings.h"

class QCommandLineParser;

namespace corvane::cli {

struct ForwardingRequest {
    bool wanted = false;
    StationSettings station;
    std::chrono::milliseconds wait{30'000};
    QStringList usageErrors;  // one line each, without the program's name
};

class ForwardingOptions {
public:
    ForwardingOptions();
    // The settings for the run. Loads the stored settings only when forwarding is asked for.
    ForwardingRequest read(const QCommandLineParser& parser) const;
    // Every option of forwarding, for the parser and for the list of options that take a value.
    QList<QCommandLineOption> options() const { return {sids_, callsign_, latitude_, longitude_, norad_, wait_}; }

private:
    QCommandLineOption sids_, callsign_, latitude_, longitude_, norad_, wait_;
};

// One run's forwarding: the forwarder, the frames it gets, and what it says.
class ForwardRun {
public:
    // Where the run's frames come from: capture files (through the session's hooks, each
    // with the time of its timestamp frame), a TNC (each with its receive time), or nowhere:
    // the run only sends what earlier runs left in the spool.
    enum class Source { Captures, Tnc, Spool };

    explicit ForwardRun(const ForwardingRequest& request, Source source, ForwarderOptions options = {});
    ~ForwardRun();
    ForwardRun(const ForwardRun&) = delete;
    ForwardRun& operator=(const ForwardRun&) = delete;

    // Opens the spool and starts sending what earlier runs left. False: said on stderr.
    bool start();
    // Captures: the session hooks that hand the run's data frames over.
    CaptureForwarding& capture() { return capture_; }
    // A TNC: the forwarder for the receiver's forwarding sink, which spools each frame as it
    // comes; and, before finish(), what that sink counted.
    SidsForwarder& forwarder() { return *forwarder_; }
    void countLive(const LiveForwardCounts& counts);
    // Waits for the spool to drain, then prints the counts: as lines of the summary, or as
    // one line on standard error when no summary is printed. False when a frame was refused,
    // could not be spooled, or still waits.
    bool finish(bool inSummary);

private:
    bool spool(const SidsRecord& record);

    StationSettings station_;
    std::chrono::milliseconds wait_;
    Source source_;
    std::unique_ptr<SidsForwarder> forwarder_;
    CaptureForwarding capture_;
    std::int64_t spooled_ = 0, unspooled_ = 0, liveNotData_ = 0;
};

}  // namespace corvane::cli
