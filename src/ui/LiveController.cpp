#include "LiveController.h"

#include <QFile>
#include <QStringList>

#include "Session.h"

namespace corvane::ui {

Throttle::Throttle(std::chrono::milliseconds interval, std::function<void()> action, QObject* parent)
    : QObject(parent), interval_(interval), action_(std::move(action))
{
    timer_.setSingleShot(true);
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &Throttle::run);
}

void Throttle::poke()
{
    if (timer_.isActive()) return;  // already due
    const qint64 since = last_.isValid() ? last_.elapsed() : interval_.count();
    if (since >= interval_.count())
        run();
    else
        timer_.start(static_cast<int>(interval_.count() - since));
}

void Throttle::run()
{
    timer_.stop();
    last_.start();
    ++runs_;
    action_();
}

LiveController::LiveController(Session& session, QObject* parent)
    : QObject(parent), session_(session), receiver_(session)
{
    record_ = std::make_unique<Throttle>(kRecordInterval, [this] { session_.showLiveRecord(); });
    totals_ = std::make_unique<Throttle>(kTotalsInterval, [this] {
        emit totalsDue();
        showStatus(false);
    });
    hold_.setSingleShot(true);
    connect(&hold_, &QTimer::timeout, this, [this] { showStatus(true); });

    connect(&receiver_, &LiveReceiver::framesArrived, this, [this] {
        record_->poke();
        totals_->poke();
    });
    // Where it stands changes seldom and matters at once.
    connect(&receiver_, &LiveReceiver::stateChanged, this, [this] { showStatus(true); });
    connect(&receiver_, &LiveReceiver::recordingFailed, this, [this] { showStatus(true); });
    connect(&receiver_, &LiveReceiver::recordingResumed, this, [this] { showStatus(true); });
}

LiveController::~LiveController() { receiver_.stop(); }

bool LiveController::start(const ReceiveRequest& request, QString* error)
{
    // A run under way ends only for one that can begin: a capture that cannot be recorded
    // into is found out first, while the pass goes on. The capture being recorded now is
    // locked by this very run, and is known to be fine.
    const std::string capture = QFile::encodeName(request.capture).toStdString();
    if (receiver_.isReceiving() && capture != receiver_.capturePath()) {
        CaptureRecorder probe;
        const RecorderOpenResult opened = probe.open(capture);
        if (!opened.ok) {
            if (error)
                *error =
                    QStringLiteral("cannot record into %1: %2")
                        .arg(request.capture, QString::fromLocal8Bit(opened.reason.data(),
                                                                     static_cast<qsizetype>(opened.reason.size())));
            return false;
        }
    }
    stop();
    if (!receiver_.start(request.endpoint, capture, error)) return false;
    showStatus(true);
    emit receivingChanged(true);
    return true;
}

void LiveController::stop()
{
    if (!receiver_.isReceiving()) return;
    const bool complete = receiver_.stop();
    // What came last is shown, whatever the throttles were waiting for.
    record_->cancel();
    totals_->cancel();
    session_.showLiveRecord();
    emit totalsDue();
    showStatus(true);
    if (!complete) {
        const std::string text =
            session_.StatusText() + "; " + std::to_string(receiver_.pairsLost()) + " frames could not be recorded";
        lastStatus_ = text;
        session_.setStatus(text);
    }
    emit receivingChanged(false);
}

QString liveStatusText(const QString& link, const LiveIntakeCounters& counts, bool connecting, const QString& trouble)
{
    // The counts first: they change all through a pass and must never be what a narrow
    // line cuts off; the link's words are steadier, and whole in the tooltip.
    QStringList parts;
    if (!connecting || counts.dataFrames > 0) {
        QString received = counts.dataFrames == 1 ? QStringLiteral("1 frame received")
                                                  : QStringLiteral("%1 frames received").arg(counts.dataFrames);
        QStringList dropped;
        if (counts.oversizedDropped > 0) dropped << QStringLiteral("%1 oversized").arg(counts.oversizedDropped);
        if (counts.nonDataDropped > 0) dropped << QStringLiteral("%1 non-data").arg(counts.nonDataDropped);
        if (counts.partialDropped > 0) dropped << QStringLiteral("%1 partial").arg(counts.partialDropped);
        if (!dropped.isEmpty()) received += QStringLiteral(", dropped ") + dropped.join(QStringLiteral(", "));
        parts << received;
    }
    if (!trouble.isEmpty()) parts << trouble;
    parts << link;
    return parts.join(QStringLiteral("; "));
}

std::string LiveController::statusText() const
{
    QString trouble;
    if (receiver_.recordingFailing())
        trouble = QStringLiteral("%1 cannot be written: %2")
                      .arg(QFile::decodeName(QByteArray::fromStdString(receiver_.capturePath())),
                           receiver_.recordingProblem());
    const QString text = liveStatusText(receiver_.linkStatus(), receiver_.counters(),
                                        receiver_.linkState() == TncLink::State::Connecting, trouble);
    return QFile::encodeName(text).toStdString();
}

void LiveController::showStatus(bool now)
{
    if (receiver_.linkStatus().isEmpty()) return;
    if (!now && session_.StatusText() != lastStatus_) {
        // Another command's message is on the line: it stays readable for a while.
        if (!hold_.isActive()) hold_.start(static_cast<int>(kMessageHold.count()));
        return;
    }
    hold_.stop();
    lastStatus_ = statusText();
    if (session_.StatusText() != lastStatus_) session_.setStatus(lastStatus_);
}

}  // namespace corvane::ui
