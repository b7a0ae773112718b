#pragma once

// Sends spooled frames to a SiDS telemetry server, oldest first, one request at a time, so
// that frames reach the server in the order they came and a failed one holds back the rest.
//
//   2xx                          delivered: the frame leaves the spool
//   4xx (but 408, 425, 429)      refused for good: set aside in the rejected file with the
//                                answer, reported once per status
//   5xx, 408, 425, 429, 3xx,     kept, and retried after a delay that starts at
//   network errors, no answer    firstRetryDelay and doubles up to maxRetryDelay (Retry-After
//   within requestTimeout        is honoured up to that maximum); reported once per kind
//                                until the next delivery
//
// Redirects are not followed: a POST that a server redirects is either turned into a GET
// (and its frame lost behind a 200) or sent to a place the station did not choose, https
// to http included. A redirect is reported with its target, for the user to put into the
// settings. Certificates are checked against the system's store; there is no way around it.
// Apart from the frame, only the callsign and the position go out: no cookies, no
// Accept-Language of the user's locale, a User-Agent naming the program only.

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>
#include <QUrl>
#include <chrono>
#include <optional>

#include "RetryBackoff.h"
#include "SidsRecord.h"
#include "Spool.h"
#include "StationSettings.h"

class QNetworkAccessManager;
class QNetworkReply;

namespace corvane {

struct SidsCounts {
    qint64 forwarded = 0;  // delivered by this forwarder
    qint64 waiting = 0;    // in the spool, from any run or program, not yet delivered or set aside
    qint64 rejected = 0;   // set aside by this forwarder
    friend bool operator==(const SidsCounts&, const SidsCounts&) = default;
};

struct ForwarderOptions {
    QString spoolDirectory;  // empty: Spool::defaultDirectory()
    std::chrono::milliseconds requestTimeout{10'000};
    std::chrono::milliseconds firstRetryDelay{1'000};
    std::chrono::milliseconds maxRetryDelay{5 * 60'000};
    // How often a forwarder looks for frames other programs spooled, and for a sending role
    // another program gave up.
    std::chrono::milliseconds spoolPollInterval{1'000};
};

class SidsForwarder : public QObject {
    Q_OBJECT
public:
    explicit SidsForwarder(StationSettings station, ForwarderOptions options = {}, QObject* parent = nullptr);
    // A request in flight is dropped; its frame stays in the spool for the next run.
    ~SidsForwarder() override;

    // Checks the settings, opens the spool and starts sending what earlier runs left. False
    // when forwarding cannot work: errorString() says why (every bad setting, one a line).
    bool start();
    QString errorString() const { return error_; }

    // Spools one frame and sends it in its turn. False when it could not be spooled (the
    // forwarder is not started, or the disk is full): errorString() says why.
    bool forward(const SidsRecord& record);

    SidsCounts counts() const { return counts_; }
    const StationSettings& station() const { return station_; }
    QString spoolDirectory() const { return spool_.directory(); }

    // Runs the event loop until nothing waits in the spool, or for maxWait at most. True
    // when the spool is empty; what is left stays for the next run.
    bool drain(std::chrono::milliseconds maxWait);

    QString spoolPath() const { return spool_.spoolPath(); }
    QString rejectedPath() const { return spool_.rejectedPath(); }

signals:
    void countsChanged(corvane::SidsCounts counts);
    // A trouble the user should hear of, once per kind (per refusal status; per kind of
    // failure until the next delivery). Never shows a password or a URL's query.
    void problem(const QString& message);
    // Every failed attempt: what failed and how long until the next one.
    void retrying(qint64 delayMs, const QString& reason);

private:
    void pump();
    void send(SpoolEntry entry);
    void readAnswer();
    void finished();
    void timedOut();
    void poll();
    void retryLater(const QString& kind, const QString& reason, std::chrono::milliseconds atLeast = {});
    void report(const QString& kind, const QString& message, bool untilDelivered);
    void updateCounts();
    QString scrub(QString text) const;

    StationSettings station_;
    ForwarderOptions options_;
    Spool spool_;
    QUrl url_;
    QString server_;  // the URL as it may be shown
    QString error_;
    bool started_ = false;

    QNetworkAccessManager* network_ = nullptr;
    QPointer<QNetworkReply> reply_;
    std::optional<SpoolEntry> current_;
    QByteArray answer_;  // the start of the current answer's body
    bool timedOut_ = false;
    QTimer requestTimer_;
    QTimer retryTimer_;
    QTimer pollTimer_;
    RetryBackoff backoff_;  // started again by every delivery

    QSet<QString> reported_;           // kinds reported for the whole run
    QSet<QString> reportedUntilGood_;  // kinds reported until the next delivery
    SidsCounts counts_;
};

}  // namespace corvane
