#pragma once

// Live reception, whole: the link to the TNC, the live intake that stamps its frames, and
// the sinks that take every stamped frame: the capture it is recorded into, the session that
// handles it exactly as it handles the frames of a file, the forwarder to a SiDS server (when
// one is set), then any sink added. The window and corvane-decode --kiss both run one; they
// start and stop it and listen to its signals; what each shows of it is theirs.
//
// Every data frame goes to the sinks in that order: into the capture (KISS-encoded with its
// timestamp frame), through Session::handleFrame (the timestamp frame, then the data frame),
// into the forwarder's spool. framesArrived() follows each piece of the stream that completed
// at least one data frame, so that a front-end refreshes once per piece, or less often, never
// once per frame.
//
// Gotchas: the session must not start another run while this one receives (stop() first);
// everything runs on the event loop of the thread the receiver lives in.

#include <QByteArray>
#include <QObject>
#include <QString>
#include <QTimer>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "CaptureRecorder.h"
#include "LiveForwarding.h"
#include "LiveSink.h"
#include "TncEndpoint.h"
#include "TncLink.h"
#include "intake/LiveIntake.h"

namespace corvane {

class Session;
class SidsForwarder;

class LiveReceiver : public QObject {
    Q_OBJECT
public:
    using Clock = std::function<ReceiveTime()>;

    explicit LiveReceiver(Session& session, QObject* parent = nullptr);
    ~LiveReceiver() override;

    // Set before start(). Reconnecting is on by default, as a station wants it.
    void setReconnect(bool on) { link_.setReconnect(on); }
    void setRetryPolicy(const TncLink::RetryPolicy& policy) { link_.setRetryPolicy(policy); }
    void setRecorderOptions(const RecorderOptions& options) { recorderOptions_ = options; }
    // Where receive times come from (the system clock unless set); for tests and replays.
    void setClock(Clock clock) { clock_ = std::move(clock); }
    // The forwarder that live frames go to (nullptr: none), at any time; see LiveForwarding.
    void setForwarder(SidsForwarder* forwarder) { forwarding_.setForwarder(forwarder); }
    const LiveForwarding& forwarding() const { return forwarding_; }
    // A sink of someone else's, after the receiver's own; it must outlive its time here.
    void addSink(LiveSink* sink);
    void removeSink(LiveSink* sink);

    // Opens the capture for appending (when a path is given), begins the session's live run
    // with whatever the capture holds already, then connects. False, with the reason, when
    // the capture cannot be recorded into: then nothing has changed, no run has begun.
    bool start(const TncEndpoint& endpoint, const std::string& capturePath, QString* error);
    // Ends reception: the link closed, a frame in flight dropped, the capture synced and
    // closed. False when some frame did not reach the capture. Safe at any time.
    bool stop();

    bool isReceiving() const { return receiving_; }
    TncLink::State linkState() const { return link_.state(); }
    QString linkStatus() const { return link_.statusText(); }
    const TncEndpoint& endpoint() const { return link_.endpoint(); }
    // Of the run started last: the data frames, and the frames dropped (KISS commands,
    // oversized frames, frames cut by the end of a connection).
    LiveIntakeCounters counters() const { return intake_ ? intake_->counters() : LiveIntakeCounters{}; }
    // The capture being recorded (empty when nothing is), and how its writing goes.
    const std::string& capturePath() const { return capturePath_; }
    bool recordingFailing() const { return recorder_ && recorder_->failing(); }
    const QString& recordingProblem() const { return recordingProblem_; }
    std::uint64_t pairsRecorded() const { return recorder_ ? recorder_->pairsWritten() : 0; }
    std::uint64_t pairsLost() const { return recorder_ ? recorder_->pairsLost() : 0; }

signals:
    // As the link says them: connecting, connected, lost and retrying, stopped.
    void stateChanged(corvane::TncLink::State state, const QString& text);
    // An attempt failed or the connection ended, not by stop(). closedByPeer: the TNC closed
    // it in good order (it quit).
    void lost(const QString& reason, bool closedByPeer);
    void framesArrived();
    // One of the drop counters of counters() went up (once per piece of the stream at most).
    void framesDropped();
    // The live frames of this run are not forwarded (another program forwards the station's):
    // a whole sentence for the user. Reception and recording go on.
    void forwardingRefused(const QString& message);
    // The capture could not be written (once, until it works again); reception goes on and
    // the frames wait in a backlog. Then: written again, lost frames that did not fit.
    void recordingFailed(const QString& reason);
    void recordingResumed(quint64 lost);

private:
    void onBytes(const QByteArray& chunk);
    void onPair(const StampedFrame& pair);

    class CaptureSink;
    class SessionSink;

    void noteDrops();

    Session& session_;
    TncLink link_;
    std::unique_ptr<CaptureSink> captureSink_;
    std::unique_ptr<SessionSink> sessionSink_;
    LiveForwarding forwarding_;
    std::vector<LiveSink*> sinks_;  // in the order they get each pair
    std::unique_ptr<LiveIntake> intake_;
    std::unique_ptr<CaptureRecorder> recorder_;
    RecorderOptions recorderOptions_;
    Clock clock_;
    QTimer retryWrite_;
    std::string capturePath_;
    QString recordingProblem_;
    ReceiveTime chunkTime_{};
    std::uint64_t droppedSeen_ = 0;
    bool createdCapture_ = false;  // by this run's start
    bool receiving_ = false;
    bool framesInChunk_ = false;
    // Raised by every start and stop: pairs of an earlier run still being handed on go nowhere.
    quint64 run_ = 0;
    int feeding_ = 0;  // feeds in progress (a slot may stop or restart the receiver)
    std::vector<std::unique_ptr<LiveIntake>> retired_;
};

}  // namespace corvane
