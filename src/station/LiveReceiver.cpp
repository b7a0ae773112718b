#include "LiveReceiver.h"

#include <QFile>
#include <QMetaMethod>
#include <span>

#include "Session.h"

namespace corvane {

LiveReceiver::LiveReceiver(Session& session, QObject* parent)
    : QObject(parent), session_(session), clock_([] { return std::chrono::system_clock::now(); })
{
    link_.setReconnect(true);
    connect(&link_, &TncLink::bytesReceived, this, &LiveReceiver::onBytes);
    connect(&link_, &TncLink::stateChanged, this, &LiveReceiver::stateChanged);
    connect(&link_, &TncLink::lost, this, [this](const QString& reason, bool closedByPeer) {
        // The frame the TNC was sending is cut: never handed on, never recorded.
        if (intake_) intake_->connectionLost();
        emit lost(reason, closedByPeer);
    });
    // A full disk gets a try now and then even when no frames come to push the backlog; its
    // interval is set when writing fails.
    connect(&retryWrite_, &QTimer::timeout, this, [this] {
        if (!recorder_ || recorder_->retry()) retryWrite_.stop();
    });
}

LiveReceiver::~LiveReceiver() { stop(); }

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
    }
    recorder_ = std::move(recorder);
    capturePath_ = capturePath;
    recordingProblem_.clear();
    // A fresh intake for a fresh run; one still feeding (start() called from a slot of this
    // receiver) is kept until its feed returns, and hands nothing more on.
    if (feeding_ > 0) retired_.push_back(std::move(intake_));
    const quint64 run = ++run_;
    intake_ = std::make_unique<LiveIntake>([this, run](const StampedFrame& pair) {
        if (run == run_) onPair(pair);
    });
    receiving_ = true;
    // A dated pattern's capture of today, which is what a later reading finds beside it.
    session_.beginLiveRun(recorder_->path());
    session_.readRecordedCapture();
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
    return recorder_->close();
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
    if (framesInChunk_ && run == run_) emit framesArrived();
}

void LiveReceiver::onPair(const StampedFrame& pair)
{
    recorder_->append(pair);
    // The same two frames, in the same order, that reading the capture later hands on.
    session_.handleFrame(pair.stamp);
    session_.handleFrame(pair.data);
    framesInChunk_ = true;
    static const QMetaMethod forwarded = QMetaMethod::fromSignal(&LiveReceiver::dataFrameReceived);
    if (isSignalConnected(forwarded)) {
        const qint64 ms = std::chrono::floor<std::chrono::milliseconds>(chunkTime_).time_since_epoch().count();
        emit dataFrameReceived(
            QByteArray(reinterpret_cast<const char*>(pair.data.data()), static_cast<qsizetype>(pair.data.size())), ms,
            kissPort(pair.data));
    }
}

}  // namespace corvane
