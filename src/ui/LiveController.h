#pragma once

// The window's side of live reception: the receiver, and when the window shows what came.
//
// Frames may come at 20 a second or 20,000; the window shows them at a pace it can keep:
// - the record view (value boxes, counter, scroller, receive time) at most 25 times a
//   second, at once when it was last shown 40 ms ago or more, so that at the pace of a pass
//   (a frame every 50 ms, give or take) every value reaches the screen within milliseconds
//   (an interval of 50 ms would let each frame wait a little longer than the last);
// - the chart, the Statistics tab and the AMRAD text, which cost more, at most 10 times a
//   second;
// - the status line: how many frames came and how many were dropped, a capture that cannot
//   be written, where it is connected, a loss and when it retries.
// Nothing is ever redrawn once per frame.

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include "LiveReceiver.h"
#include "TncEndpoint.h"

namespace corvane {
class Session;
}

namespace corvane::ui {

// Runs an action at once when it last ran at least an interval ago, and otherwise once when
// the interval is up: however often it is poked, at most once per interval, and never later
// than one interval after a poke.
class Throttle : public QObject {
    Q_OBJECT
public:
    Throttle(std::chrono::milliseconds interval, std::function<void()> action, QObject* parent = nullptr);
    void poke();
    void cancel() { timer_.stop(); }
    int runs() const { return runs_; }

private:
    void run();

    std::chrono::milliseconds interval_;
    std::function<void()> action_;
    QTimer timer_;
    QElapsedTimer last_;
    int runs_ = 0;
};

// The status line of a live run: the frames received and the kinds dropped (each only when
// some were), a capture that cannot be written, and the link's own words (connected, lost
// and retrying, stopped), in that order.
QString liveStatusText(const QString& link, const LiveIntakeCounters& counts, bool connecting, const QString& trouble);

// What the user chose in "Receive from TNC...": the TNC and the capture to record into.
struct ReceiveRequest {
    TncEndpoint endpoint;
    QString capture;  // absolute path
};

class LiveController : public QObject {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kRecordInterval{40};
    static constexpr std::chrono::milliseconds kTotalsInterval{100};
    // A message of another command on the status line (a report written) stays this long
    // before the reception's status takes the line back.
    static constexpr std::chrono::milliseconds kMessageHold{5000};

    explicit LiveController(Session& session, QObject* parent = nullptr);
    ~LiveController() override;

    // The dialog that asks where to receive from; tests put their own answer here.
    using Ask = std::function<std::optional<ReceiveRequest>(QWidget* parent)>;
    void setAsk(Ask ask) { ask_ = std::move(ask); }
    std::optional<ReceiveRequest> ask(QWidget* parent) const { return ask_ ? ask_(parent) : std::nullopt; }

    // Begins a fresh run whose current file is the capture, and receives until stop();
    // a lost connection is retried (after 1, 2, 4, then every 5 s). False, with the reason, when
    // the capture cannot be recorded into.
    bool start(const ReceiveRequest& request, QString* error);
    void stop();
    bool isReceiving() const { return receiver_.isReceiving(); }

    LiveReceiver& receiver() { return receiver_; }
    const Throttle& recordThrottle() const { return *record_; }
    const Throttle& totalsThrottle() const { return *totals_; }

signals:
    void receivingChanged(bool receiving);
    // The chart, the Statistics tab and the AMRAD text are due (the record view the
    // controller shows itself, through the session).
    void totalsDue();

private:
    void showStatus(bool now);
    std::string statusText() const;

    Session& session_;
    LiveReceiver receiver_;
    Ask ask_;
    std::unique_ptr<Throttle> record_;
    std::unique_ptr<Throttle> totals_;
    QTimer hold_;
    std::string lastStatus_;
};

}  // namespace corvane::ui
