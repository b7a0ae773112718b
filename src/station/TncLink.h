#pragma once

// The link to a TNC: a KISS server on TCP (Dire Wolf's port 8001, say) or a serial TNC.
// It hands on the bytes as they arrive, says where it stands, and, when asked to, comes
// back after a lost connection. Everything runs from the event loop of the thread it lives
// in: nothing waits, nothing polls, and a TNC that sends nothing costs nothing.

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <chrono>

#include "RetryBackoff.h"
#include "TncEndpoint.h"

class QIODevice;

namespace corvane {

class TncLink : public QObject {
    Q_OBJECT
public:
    enum class State { Idle, Connecting, Connected, Waiting };
    Q_ENUM(State)

    struct RetryPolicy {
        // 1, 2, 4, then every 5 s: a TNC started after the program (Dire Wolf brought up for a
        // pass) is found within seconds, or the start of the pass is lost.
        std::chrono::milliseconds first{1000};
        std::chrono::milliseconds longest{5000};
        // A connection that stayed up this long starts the delays again from the first; one
        // that ends sooner (a TNC that accepts and closes at once) goes on with the next.
        std::chrono::milliseconds stableAfter{10000};
        // An attempt that has not connected by then has failed (the system's own limit for
        // a host that does not answer is minutes).
        std::chrono::milliseconds connectTimeout{10000};
    };

    explicit TncLink(QObject* parent = nullptr);
    ~TncLink() override;

    // Off by default: a lost connection or a failed attempt then leaves the link idle.
    void setReconnect(bool on) { reconnect_ = on; }
    void setRetryPolicy(const RetryPolicy& policy);

    // Connects (after stopping what runs). Failures come as lost(), never from here.
    void start(const TncEndpoint& endpoint);
    // Closes the link and cancels any retry; no signal but stateChanged(Idle) follows.
    // Safe at any time, also from a slot of this link's own signals.
    void stop();
    // Queues bytes for the TNC; false when not connected.
    bool send(const QByteArray& bytes);

    State state() const { return state_; }
    QString statusText() const { return status_; }
    const TncEndpoint& endpoint() const { return endpoint_; }

signals:
    // Every change, with a sentence for a status line: "connecting to localhost:8001",
    // "connected to localhost:8001", "connection to localhost:8001 lost: ...; retrying in 2 s".
    void stateChanged(corvane::TncLink::State state, const QString& text);
    void bytesReceived(const QByteArray& chunk);
    // An attempt failed or a connection ended, not by stop(): a frame the TNC was sending is
    // cut. closedByPeer: the TNC closed the connection in good order (it quit).
    void lost(const QString& reason, bool closedByPeer);

private:
    void attempt();
    void openSerial(quint64 generation);
    void onConnected();
    void onReadyRead();
    bool readChunk();
    void drain();
    void down(const QString& reason, bool closedByPeer);
    void dropDevice();
    void setState(State state, const QString& text);

    TncEndpoint endpoint_;
    RetryPolicy policy_;
    RetryBackoff backoff_;
    bool reconnect_ = false;
    State state_ = State::Idle;
    QString status_;
    QPointer<QIODevice> device_;
    QTimer retryTimer_;
    QTimer connectTimer_;
    QElapsedTimer connectedFor_;
    // Raised by every stop and attempt: work queued for an earlier one sees it and does nothing.
    quint64 generation_ = 0;
    bool moreQueued_ = false;  // a turn of the event loop will read on
};

}  // namespace corvane
