#pragma once

// The live frames of a station forwarded to a SiDS server: the receiver's forwarding sink.
//
// Every data frame goes to the forwarder's spool with its receive time and KISS port, while
// a forwarder is set and this program holds the station's live-forwarding lock (see
// LiveForwardLock). A program that cannot take the lock (another one forwards the station's
// live frames) receives and records as before, forwards nothing, and says so once per run
// through refused(); when the forwarder changes during reception the lock is taken again.

#include <QObject>
#include <QPointer>
#include <QString>
#include <cstdint>

#include "LiveForwardLock.h"
#include "LiveSink.h"
#include "SidsForwarder.h"

namespace corvane {

struct LiveForwardCounts {
    std::int64_t spooled = 0;
    std::int64_t notData = 0;    // a type byte and nothing after it
    std::int64_t unspooled = 0;  // the spool would not take them; the forwarder said why
};

class LiveForwarding : public QObject, public LiveSink {
    Q_OBJECT
public:
    explicit LiveForwarding(QObject* parent = nullptr) : QObject(parent) {}

    // The forwarder to spool into (nullptr: none). One that is deleted is let go of.
    void setForwarder(SidsForwarder* forwarder);
    SidsForwarder* forwarder() const { return forwarder_.data(); }
    // True while frames go out: a forwarder is set, reception runs and the lock is ours.
    bool isForwarding() const { return receiving_ && lock_.held(); }
    const LiveForwardCounts& counts() const { return counts_; }
    // Why the frames of this run do not go out (empty while they do, or none is asked for).
    const QString& refusal() const { return refusal_; }

    void runBegins() override;
    void runEnds() override;
    void pair(const StampedFrame& pair, std::int64_t receivedMs) override;

signals:
    // The station's live frames are not forwarded by this program: a whole sentence.
    void refused(const QString& message);

private:
    void takeLock();

    QPointer<SidsForwarder> forwarder_;
    LiveForwardLock lock_;
    LiveForwardCounts counts_;
    QString refusal_;
    bool receiving_ = false;
};

}  // namespace corvane
