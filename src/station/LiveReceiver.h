#pragma once

// Live reception, whole: the link to the TNC, the live intake that stamps its frames, the
// capture they are recorded into, and the session that handles them exactly as it handles
// the frames of a file. The window and corvane-decode --kiss both run one; what each shows
// of it (lines, widgets, status) is theirs.
//
// Every data frame goes, in this order: into the capture (KISS-encoded with its timestamp
// frame), through Session::handleFrame (the timestamp frame, then the data frame), and out
// through dataFrameReceived for whoever forwards frames. framesArrived() follows each piece
// of the stream that completed at least one data frame, so that a front-end refreshes once
// per piece, or less often, never once per frame.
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
#include "TncEndpoint.h"
#include "TncLink.h"
#include "intake/LiveIntake.h"

namespace corvane {

class Session;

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
    // Of the run started last.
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
    // Every data frame as received, for forwarding: the KISS frame (type byte first, its high
    // nibble the port), the UTC receive time in milliseconds since 1970, and the KISS port.
    // Emitted only while something is connected to it.
    void dataFrameReceived(const QByteArray& kissFrame, qint64 receivedMs, int kissPort);
    // The capture could not be written (once, until it works again); reception goes on and
    // the frames wait in a backlog. Then: written again, lost frames that did not fit.
    void recordingFailed(const QString& reason);
    void recordingResumed(quint64 lost);

private:
    void onBytes(const QByteArray& chunk);
    void onPair(const StampedFrame& pair);

    Session& session_;
    TncLink link_;
    std::unique_ptr<LiveIntake> intake_;
    std::unique_ptr<CaptureRecorder> recorder_;
    RecorderOptions recorderOptions_;
    Clock clock_;
    QTimer retryWrite_;
    std::string capturePath_;
    QString recordingProblem_;
    ReceiveTime chunkTime_{};
    bool receiving_ = false;
    bool framesInChunk_ = false;
    // Raised by every start and stop: pairs of an earlier run still being handed on go nowhere.
    quint64 run_ = 0;
    int feeding_ = 0;  // feeds in progress (a slot may stop or restart the receiver)
    std::vector<std::unique_ptr<LiveIntake>> retired_;
};

}  // namespace corvane
