#include "LiveReceiver.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include <QFile>
#include <algorithm>
#include <span>

#include "Session.h"

namespace corvane {

class LiveReceiver::CaptureSink : public LiveSink {
public:
    CaptureRecorder* recorder = nullptr;
    void pair(const StampedFrame& pair, std::int64_t) override { recorder->append(pair); }
};

class LiveReceiver::SessionSink : public LiveSink {
public:
    explicit SessionSink(Session& session) : session_(session) {}
    void pair(const StampedFrame& pair, std::int64_t) override
    {
        // The same two frames, in the same order, that reading the capture later hands on.
        session_.handleFrame(pair.stamp);
        session_.handleFrame(pair.data);
    }

private:
    Session& session_;
};

namespace {

std::uint64_t droppedOf(const LiveIntakeCounters& c)
{
    return c.nonDataDropped + c.oversizedDropped + c.partialDropped;
}

}  // namespace

LiveReceiver::LiveReceiver(Session& session, QObject* parent)
    : QObject(parent),
      session_(session),
      captureSink_(std::make_unique<CaptureSink>()),
      sessionSink_(std::make_unique<SessionSink>(session)),
      sinks_{captureSink_.get(), sessionSink_.get(), &forwarding_},
      clock_([] { return std::chrono::system_clock::now(); })
{
    link_.setReconnect(true);
    connect(&forwarding_, &LiveForwarding::refused, this, &LiveReceiver::forwardingRefused);
    connect(&link_, &TncLink::bytesReceived, this, &LiveReceiver::onBytes);
    connect(&link_, &TncLink::stateChanged, this, &LiveReceiver::stateChanged);
    connect(&link_, &TncLink::lost, this, [this](const QString& reason, bool closedByPeer) {
        // The frame the TNC was sending is cut: never handed on, never recorded.
        if (intake_) intake_->connectionLost();
        noteDrops();
        emit lost(reason, closedByPeer);
    });
    // A full disk gets a try now and then even when no frames come to push the backlog; its
    // interval is set when writing fails.
    connect(&retryWrite_, &QTimer::timeout, this, [this] {
        if (!recorder_ || recorder_->retry()) retryWrite_.stop();
    });
}

LiveReceiver::~LiveReceiver() { stop(); }

void LiveReceiver::addSink(LiveSink* sink)
{
    if (std::find(sinks_.begin(), sinks_.end(), sink) == sinks_.end()) sinks_.push_back(sink);
    if (receiving_) sink->runBegins();
}

void LiveReceiver::removeSink(LiveSink* sink)
{
    const auto at = std::find(sinks_.begin(), sinks_.end(), sink);
    if (at == sinks_.end()) return;
    // The receiver's own three stay.
    if (at - sinks_.begin() < 3) return;
    if (receiving_) sink->runEnds();
    sinks_.erase(at);
}

void LiveReceiver::noteDrops()
{
    if (!intake_) return;
    const std::uint64_t dropped = droppedOf(counters());
    if (dropped == droppedSeen_) return;
    droppedSeen_ = dropped;
    emit framesDropped();
}

bool LiveReceiver::start(const TncEndpoint& endpoint, const std::string& capturePath, QString* error)
{
    stop();
    RecorderEvents events;
    events.failed = [this](const std::string& reason) {
        recordingProblem_ = QString::fromLocal8Bit(reason.data(), static_cast<qsizetype>(reason.size()));
        retryWrite_.setInterval(recorderOptions_.retryInterval);
        retryWrite_.start();
        emit recordingFailed(recordingProblem_);
    };
    events.resumed = [this](std::uint64_t lostPairs) {
        recordingProblem_.clear();
        emit recordingResumed(lostPairs);
    };
    auto recorder = std::make_unique<CaptureRecorder>(std::move(events), recorderOptions_);
    bool created = false;
    if (!capturePath.empty()) {
        const RecorderOpenResult opened = recorder->open(capturePath, clock_());
        if (!opened.ok) {
            if (error)
                *error = QStringLiteral("cannot record into %1: %2")
                             .arg(QFile::decodeName(QByteArray::fromStdString(capturePath)),
                                  QString::fromLocal8Bit(opened.reason.data(),
                                                         static_cast<qsizetype>(opened.reason.size())));
            return false;
        }
        created = opened.created;
    }
    recorder_ = std::move(recorder);
    captureSink_->recorder = recorder_.get();
    // With a dated pattern, the file of today: the only one a run that records nothing opens.
    capturePath_ = recorder_->path();
    createdCapture_ = created;
    recordingProblem_.clear();
    // A fresh intake for a fresh run; one still feeding (start() called from a slot of this
    // receiver) is kept until its feed returns, and hands nothing more on.
    if (feeding_ > 0) retired_.push_back(std::move(intake_));
    const quint64 run = ++run_;
    intake_ = std::make_unique<LiveIntake>([this, run](const StampedFrame& pair) {
        if (run == run_) onPair(pair);
    });
    receiving_ = true;
    droppedSeen_ = 0;
    // A dated pattern's capture of today, which is what a later reading finds beside it.
    session_.beginLiveRun(recorder_->path());
    session_.readRecordedCapture();
    for (LiveSink* sink : sinks_) sink->runBegins();
    link_.start(endpoint);
    return true;
}

bool LiveReceiver::stop()
{
    if (!receiving_) return true;
    receiving_ = false;
    ++run_;  // a pair still being handed on from this run goes nowhere
    link_.stop();
    if (feeding_ == 0)
        intake_->connectionLost();
    else
        retired_.push_back(std::move(intake_));  // in use below: dropped when its feed returns
    retryWrite_.stop();
    noteDrops();
    for (LiveSink* sink : sinks_) sink->runEnds();
    const bool complete = recorder_->close();
    // A run that made the capture and received nothing (a TNC that never answered) leaves no
    // empty file behind to be mistaken for a recorded pass.
    struct stat now {};
    if (createdCapture_ && recorder_->pairsWritten() == 0 && ::lstat(capturePath_.c_str(), &now) == 0 &&
        S_ISREG(now.st_mode) && now.st_size == 0)
        ::unlink(capturePath_.c_str());
    return complete;
}

void LiveReceiver::onBytes(const QByteArray& chunk)
{
    if (!intake_) return;
    LiveIntake* intake = intake_.get();
    chunkTime_ = clock_();
    framesInChunk_ = false;
    const quint64 run = run_;
    ++feeding_;
    intake->feed(
        std::span(reinterpret_cast<const std::uint8_t*>(chunk.constData()), static_cast<std::size_t>(chunk.size())),
        chunkTime_);
    --feeding_;
    if (feeding_ == 0) retired_.clear();
    if (run != run_) return;
    if (framesInChunk_) emit framesArrived();
    noteDrops();
}

void LiveReceiver::onPair(const StampedFrame& pair)
{
    framesInChunk_ = true;
    const std::int64_t ms = std::chrono::floor<std::chrono::milliseconds>(chunkTime_).time_since_epoch().count();
    const quint64 run = run_;
    for (LiveSink* sink : sinks_) {
        sink->pair(pair, ms);
        if (run != run_) return;  // stopped by a sink, or by a slot it called
    }
}

}  // namespace corvane
