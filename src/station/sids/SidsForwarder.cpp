#include "SidsForwarder.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStringList>
#include <QUrlQuery>
#include <algorithm>

namespace corvane {

namespace {

using std::chrono::milliseconds;

// What of a refusal's answer is kept in the rejected file, and shown in the message.
constexpr qsizetype kAnswerExcerpt = 2048;
constexpr qsizetype kMessageExcerpt = 200;

bool retryableClientError(int status) { return status == 408 || status == 425 || status == 429; }

// Retry-After in seconds (its date form is rare from an API, and ignored).
std::optional<milliseconds> retryAfter(QNetworkReply& reply)
{
    bool ok = false;
    const qint64 seconds = reply.rawHeader("Retry-After").trimmed().toLongLong(&ok);
    if (!ok || seconds < 0) return std::nullopt;
    return milliseconds(std::min<qint64>(seconds, 24 * 3600) * 1000);
}

QString seconds(milliseconds ms)
{
    return ms.count() % 1000 == 0 ? QStringLiteral("%1 s").arg(ms.count() / 1000)
                                  : QStringLiteral("%1 s").arg(double(ms.count()) / 1000.0, 0, 'f', 3);
}

// The first line of an answer's body, short enough for a status line.
QString firstLine(const QByteArray& body)
{
    QString text = QString::fromUtf8(body.left(kMessageExcerpt)).trimmed();
    const qsizetype nl = text.indexOf(QLatin1Char('\n'));
    if (nl >= 0) text.truncate(nl);
    return text.trimmed();
}

}  // namespace

SidsForwarder::SidsForwarder(StationSettings station, ForwarderOptions options, QObject* parent)
    : QObject(parent),
      station_(std::move(station)),
      options_(std::move(options)),
      spool_(options_.spoolDirectory.isEmpty() ? Spool::defaultDirectory() : options_.spoolDirectory),
      backoff_(options_.firstRetryDelay, options_.maxRetryDelay)
{
    requestTimer_.setSingleShot(true);
    retryTimer_.setSingleShot(true);
    connect(&requestTimer_, &QTimer::timeout, this, &SidsForwarder::timedOut);
    connect(&retryTimer_, &QTimer::timeout, this, &SidsForwarder::pump);
    connect(&pollTimer_, &QTimer::timeout, this, &SidsForwarder::poll);
}

SidsForwarder::~SidsForwarder()
{
    if (reply_) {
        reply_->disconnect(this);
        reply_->abort();
        delete reply_.data();
    }
}

bool SidsForwarder::start()
{
    if (started_) return true;
    const auto problems = checkStation(station_);
    if (!problems.empty()) {
        QStringList lines;
        for (const auto& p : problems) lines << p.message;
        error_ = lines.join(QLatin1Char('\n'));
        return false;
    }
    if (!spool_.open()) {
        error_ = spool_.errorString();
        return false;
    }
    url_ = QUrl(station_.serverUrl, QUrl::StrictMode);
    server_ = redactedUrl(station_.serverUrl);
    network_ = new QNetworkAccessManager(this);
    network_->setRedirectPolicy(QNetworkRequest::ManualRedirectPolicy);
    started_ = true;
    pollTimer_.start(options_.spoolPollInterval);
    pump();
    updateCounts();
    return true;
}

bool SidsForwarder::forward(const SidsRecord& record)
{
    if (!started_) {
        error_ = QStringLiteral("Forwarding has not been started.");
        return false;
    }
    if (!spool_.append(sidsFormBody(record, station_))) {
        error_ = spool_.errorString();
        report(QStringLiteral("spool-append"), error_, true);
        return false;
    }
    if (spool_.isSending()) {
        updateCounts();
    } else {
        // Counting what another program's spool holds means reading it: that is left to
        // the poll, so that a big capture forwarded meanwhile costs one append per frame.
        ++counts_.waiting;
        emit countsChanged(counts_);
    }
    pump();
    return true;
}

void SidsForwarder::pump()
{
    if (!started_ || reply_ || retryTimer_.isActive()) return;
    if (!spool_.isSending() && !spool_.tryTakeSending()) return;
    auto entry = spool_.first();
    // Frames other programs spooled while this one was sending come next.
    if (!entry && spool_.refresh()) entry = spool_.first();
    updateCounts();
    if (entry) send(std::move(*entry));
}

void SidsForwarder::send(SpoolEntry entry)
{
    QNetworkRequest request(url_);
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/x-www-form-urlencoded"));
    // Qt would name the user's locale here, and call itself a browser.
    request.setHeader(QNetworkRequest::UserAgentHeader, QByteArrayLiteral("corvane"));
    request.setRawHeader("Accept-Language", "en");
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    request.setAttribute(QNetworkRequest::CookieLoadControlAttribute, QNetworkRequest::Manual);
    request.setAttribute(QNetworkRequest::CookieSaveControlAttribute, QNetworkRequest::Manual);
    answer_.clear();
    timedOut_ = false;
    current_ = std::move(entry);
    reply_ = network_->post(request, current_->body);
    connect(reply_, &QNetworkReply::readyRead, this, &SidsForwarder::readAnswer);
    connect(reply_, &QNetworkReply::finished, this, &SidsForwarder::finished);
    // One deadline for the whole exchange: a server that trickles its answer byte by byte
    // would never trip a timeout that restarts with every byte.
    requestTimer_.start(options_.requestTimeout);
}

void SidsForwarder::readAnswer()
{
    if (!reply_ || !reply_->isOpen()) return;  // closed by an abort
    // Only the start of an answer is kept; the rest is read and dropped, so that a server
    // sending without end cannot fill the memory.
    const qint64 room = kAnswerExcerpt - answer_.size();
    if (room > 0) answer_ += reply_->read(room);
    while (reply_->bytesAvailable() > 0) {
        if (reply_->skip(reply_->bytesAvailable()) <= 0) break;
    }
}

void SidsForwarder::timedOut()
{
    if (!reply_) return;
    timedOut_ = true;
    reply_->abort();  // finished() comes from here
}

void SidsForwarder::finished()
{
    QNetworkReply* reply = reply_.data();
    if (!reply || !current_) return;
    requestTimer_.stop();
    readAnswer();
    reply_ = nullptr;
    reply->deleteLater();
    const SpoolEntry entry = std::move(*current_);
    current_.reset();

    const QVariant statusValue = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const int status = statusValue.isValid() ? statusValue.toInt() : 0;
    const QString reason = reply->attribute(QNetworkRequest::HttpReasonPhraseAttribute).toString();
    const QString statusText = QStringLiteral("HTTP %1 %2").arg(status).arg(reason).trimmed();

    if (status >= 200 && status < 300) {
        // Delivered, even if the body of the answer was cut off by the deadline.
        if (!spool_.markDelivered(entry)) {
            retryLater(QStringLiteral("spool-update"), scrub(spool_.errorString()));
            return;
        }
        ++counts_.forwarded;
        backoff_.reset();
        reportedUntilGood_.clear();
        updateCounts();
        pump();
        return;
    }
    if (status >= 400 && status < 500 && !retryableClientError(status)) {
        const SpoolRejection rejection{server_, status, reason, scrub(QString::fromUtf8(answer_)).toUtf8()};
        if (!spool_.setAside(entry, rejection)) {
            retryLater(QStringLiteral("spool-update"), scrub(spool_.errorString()));
            return;
        }
        ++counts_.rejected;
        QString message = QStringLiteral("The SiDS server %1 refused a frame: %2").arg(server_, statusText);
        const QString said = firstLine(answer_);
        if (!said.isEmpty()) message += QStringLiteral(" (%1)").arg(said);
        message += QStringLiteral(". Frames it refuses like this are set aside in %1.").arg(spool_.rejectedPath());
        report(QStringLiteral("refused-%1").arg(status), scrub(message), false);
        updateCounts();
        pump();
        return;
    }
    if (status >= 300 && status < 400) {
        const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
        const QString where = target.isEmpty() ? QString() : redactedUrl(url_.resolved(target).toString());
        retryLater(QStringLiteral("redirect-%1").arg(status),
                   QStringLiteral("the server answers %1, pointing to %2; redirects are not followed: put that "
                                  "address in the station settings")
                       .arg(statusText, where.isEmpty() ? QStringLiteral("another address") : where));
        return;
    }
    if (status != 0) {
        const auto after = (status == 429 || status == 503) ? retryAfter(*reply) : std::nullopt;
        retryLater(QStringLiteral("status-%1").arg(status), statusText, after.value_or(milliseconds{}));
        return;
    }
    if (timedOut_) {
        retryLater(QStringLiteral("timeout"),
                   QStringLiteral("no answer within %1").arg(seconds(options_.requestTimeout)));
        return;
    }
    retryLater(QStringLiteral("network-%1").arg(int(reply->error())), reply->errorString());
}

void SidsForwarder::retryLater(const QString& kind, const QString& reason, milliseconds atLeast)
{
    const milliseconds delay = std::min(std::max(backoff_.next(), atLeast), options_.maxRetryDelay);
    const QString shown = scrub(reason);
    report(kind,
           QStringLiteral("The SiDS server %1 did not take a frame: %2. Frames wait in the spool and are sent "
                          "again; the next try is in %3.")
               .arg(server_, shown, seconds(delay)),
           true);
    retryTimer_.start(delay);
    updateCounts();
    emit retrying(delay.count(), shown);
}

void SidsForwarder::report(const QString& kind, const QString& message, bool untilDelivered)
{
    QSet<QString>& seen = untilDelivered ? reportedUntilGood_ : reported_;
    if (seen.contains(kind)) return;
    seen.insert(kind);
    emit problem(message);
}

void SidsForwarder::poll()
{
    if (!started_) return;
    if (spool_.isSending()) {
        // Frames another program spooled, while this one has nothing in hand.
        if (!reply_ && !retryTimer_.isActive() && spool_.refresh()) pump();
    } else {
        pump();
    }
    updateCounts();
}

void SidsForwarder::updateCounts()
{
    const SidsCounts before = counts_;
    counts_.waiting = spool_.waiting();
    if (!(counts_ == before)) emit countsChanged(counts_);
}

bool SidsForwarder::drain(milliseconds maxWait)
{
    auto empty = [this] { return started_ && !reply_ && counts_.waiting == 0; };
    if (!started_) return false;
    updateCounts();
    if (empty()) return true;
    QEventLoop loop;
    QTimer deadline;
    deadline.setSingleShot(true);
    connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = connect(this, &SidsForwarder::countsChanged, &loop, [&] {
        if (empty()) loop.quit();
    });
    deadline.start(maxWait);
    loop.exec();
    disconnect(check);
    return empty();
}

QString SidsForwarder::scrub(QString text) const
{
    // The URL's user name, password and query are the places where tokens live; whatever
    // part of Qt or the server repeats them, they go no further than the request.
    QStringList secrets;
    for (const auto format : {QUrl::FullyDecoded, QUrl::FullyEncoded}) {
        secrets << url_.password(format) << url_.userName(format) << url_.query(format);
        for (const auto& item : QUrlQuery(url_).queryItems(format)) secrets << item.first << item.second;
    }
    // The longest first, so that a secret inside another one cannot leave the rest showing.
    std::sort(secrets.begin(), secrets.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    for (const QString& secret : secrets) {
        if (!secret.isEmpty()) text.replace(secret, QStringLiteral("***"));
    }
    return text;
}

}  // namespace corvane
