// The forwarder against a real HTTP server in the test process (and, for the kill, a real
// child process): what arrives, in which order, how often, and what the user is told.

#include <gtest/gtest.h>
#include <signal.h>

#include <QDateTime>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QTemporaryDir>
#include <QTimeZone>
#include <map>
#include <memory>

#include "SidsForwarder.h"
#include "Spool.h"
#include "TestHttpServer.h"
#include "TestSupport.h"

namespace corvane {
void PrintTo(const SidsCounts& c, std::ostream* os)
{
    *os << "{forwarded " << c.forwarded << ", waiting " << c.waiting << ", rejected " << c.rejected << "}";
}
}  // namespace corvane

using namespace corvane;
using namespace corvane::test;
using namespace std::chrono_literals;

namespace {

constexpr std::int64_t kExampleMs = 1'797'157'293'560;  // 2026-12-13T10:21:33.560Z

SidsRecord record(int i)
{
    SidsRecord r;
    r.frame = {0x82, 0xA0, 0xC0, 0xDB, std::uint8_t(i), std::uint8_t(i >> 8), 0x00, 0xFF};
    r.receivedMs = kExampleMs + i * 1001;
    r.tncPort = i % 4;
    return r;
}

StationSettings stationFor(const QString& url)
{
    StationSettings s;
    s.callsign = QStringLiteral("DL1ABC/P");
    s.latitude = 49.73145;
    s.longitude = -8.95564;
    s.noradId = 43017;
    s.serverUrl = url;
    s.forwarding = true;
    return s;
}

// The fields frame i must arrive with, worked out apart from the forwarder: the time by
// Qt's calendar, the hex by Qt's encoder.
void expectFrame(const HttpRequest& request, int i)
{
    SCOPED_TRACE("frame " + std::to_string(i));
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.target, "/api/telemetry/");
    EXPECT_EQ(request.header("content-type"), "application/x-www-form-urlencoded");
    const SidsRecord r = record(i);
    const QByteArray hex =
        QByteArray(reinterpret_cast<const char*>(r.frame.data()), qsizetype(r.frame.size())).toHex().toUpper();
    const QByteArray time = QDateTime::fromMSecsSinceEpoch(r.receivedMs, QTimeZone::utc())
                                .toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz'Z'"))
                                .toLatin1();
    const QList<QPair<QByteArray, QByteArray>> expected = {
        {"noradID", "43017"},      {"source", "DL1ABC/P"},
        {"timestamp", time},       {"frame", hex},
        {"locator", "longLat"},    {"longitude", "8.95564W"},
        {"latitude", "49.73145N"}, {"tncPort", QByteArray::number(i % 4)}};
    EXPECT_EQ(request.form(), expected);
}

class ForwarderTest : public ::testing::Test {
protected:
    ForwarderOptions fast() const
    {
        ForwarderOptions o;
        o.spoolDirectory = spoolDir();
        o.requestTimeout = 5s;
        o.firstRetryDelay = 10ms;
        o.maxRetryDelay = 40ms;
        o.spoolPollInterval = 20ms;
        return o;
    }
    QString spoolDir() const { return dir_.filePath(QStringLiteral("sids")); }

    // Problems and retries as the user would see them.
    void watch(SidsForwarder& f)
    {
        QObject::connect(&f, &SidsForwarder::problem, [this](const QString& m) { problems_ << m; });
        QObject::connect(&f, &SidsForwarder::retrying, [this](qint64 delay, const QString& reason) {
            delays_.push_back(delay);
            reasons_ << reason;
        });
    }

    // Bodies that the server answered 2xx, and how often each.
    std::map<QByteArray, int> delivered() const
    {
        std::map<QByteArray, int> out;
        for (std::size_t i = 0; i < server_.requests.size(); ++i) {
            if (server_.statuses[i] >= 200 && server_.statuses[i] < 300) ++out[server_.requests[i].body];
        }
        return out;
    }

    QTemporaryDir dir_;
    TestHttpServer server_;
    QStringList problems_;
    QStringList reasons_;
    std::vector<qint64> delays_;
};

TEST_F(ForwarderTest, EveryFrameArrivesOnceInOrderWithItsFieldsByteForByte)
{
    ASSERT_TRUE(server_.listen());
    SidsForwarder f(stationFor(server_.url()), fast());
    watch(f);
    std::vector<SidsCounts> seen;
    QObject::connect(&f, &SidsForwarder::countsChanged, [&](SidsCounts c) { seen.push_back(c); });
    ASSERT_TRUE(f.start()) << f.errorString().toStdString();
    constexpr int kFrames = 30;
    for (int i = 0; i < kFrames; ++i) ASSERT_TRUE(f.forward(record(i)));
    ASSERT_TRUE(f.drain(20s));

    ASSERT_EQ(server_.requests.size(), std::size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) expectFrame(server_.requests[i], i);
    EXPECT_EQ(server_.requests[0].body,
              "noradID=43017&source=DL1ABC%2FP&timestamp=2026-12-13T10%3A21%3A33.560Z&frame=82A0C0DB000000FF"
              "&locator=longLat&longitude=8.95564W&latitude=49.73145N&tncPort=0");
    EXPECT_EQ(f.counts(), (SidsCounts{kFrames, 0, 0}));
    ASSERT_FALSE(seen.empty());
    EXPECT_EQ(seen.back(), (SidsCounts{kFrames, 0, 0}));
    EXPECT_TRUE(problems_.isEmpty()) << problems_.join('\n').toStdString();

    // Nothing else of the station: no cookies, no credentials, not the user's language.
    const QSet<QByteArray> allowed = {
        "host", "content-type", "content-length", "connection", "accept-encoding", "accept-language", "user-agent"};
    for (const auto& request : server_.requests) {
        for (const auto& h : request.headers) EXPECT_TRUE(allowed.contains(h.first)) << h.first.toStdString();
        EXPECT_EQ(request.header("accept-language"), "en");
        EXPECT_EQ(request.header("user-agent"), "corvane");
    }
}

TEST_F(ForwarderTest, ServerDownAtFirstThenUpLosesNothingAndKeepsTheOrder)
{
    ASSERT_TRUE(server_.listen());
    const quint16 port = server_.port();
    const QString url = server_.url();
    server_.shutDown();

    SidsForwarder f(stationFor(url), fast());
    watch(f);
    ASSERT_TRUE(f.start());
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(f.forward(record(i)));
    ASSERT_TRUE(waitUntil([&] { return delays_.size() >= 4; }));
    EXPECT_EQ(f.counts(), (SidsCounts{0, 10, 0}));
    EXPECT_EQ(delays_[0], 10);
    EXPECT_EQ(delays_[1], 20);
    EXPECT_EQ(delays_[2], 40);
    EXPECT_EQ(delays_[3], 40);

    ASSERT_TRUE(server_.listen(port));
    ASSERT_TRUE(f.drain(20s));
    ASSERT_EQ(server_.requests.size(), 10u);
    for (int i = 0; i < 10; ++i) expectFrame(server_.requests[i], i);
    EXPECT_EQ(f.counts(), (SidsCounts{10, 0, 0}));
    // Told once, however many tries failed.
    ASSERT_EQ(problems_.size(), 1) << problems_.join('\n').toStdString();
    EXPECT_TRUE(problems_[0].contains(QStringLiteral("did not take a frame"))) << problems_[0].toStdString();
    EXPECT_TRUE(problems_[0].contains(QStringLiteral("refused"))) << problems_[0].toStdString();
}

TEST_F(ForwarderTest, RefusedFramesAreSetAsideWithTheAnswerAndReportedOncePerKind)
{
    const QByteArray longAnswer(100'000, 'x');
    server_.answer = [&](const HttpRequest&, int i) {
        if (i == 1 || i == 2)
            return HttpAnswer::of(400, "Bad Request", "{\"detail\": \"frame not for this satellite\"}");
        if (i == 3) return HttpAnswer::of(404, "Not Found", longAnswer);
        return HttpAnswer::created();
    };
    ASSERT_TRUE(server_.listen());
    SidsForwarder f(stationFor(server_.url()), fast());
    watch(f);
    ASSERT_TRUE(f.start());
    for (int i = 0; i < 6; ++i) ASSERT_TRUE(f.forward(record(i)));
    ASSERT_TRUE(f.drain(20s));

    ASSERT_EQ(server_.requests.size(), 6u);  // never sent again
    EXPECT_EQ(f.counts(), (SidsCounts{3, 0, 3}));
    ASSERT_EQ(problems_.size(), 2) << problems_.join('\n').toStdString();
    EXPECT_TRUE(
        problems_[0].contains(QStringLiteral("HTTP 400 Bad Request ({\"detail\": \"frame not for this satellite\"})")))
        << problems_[0].toStdString();
    EXPECT_TRUE(problems_[0].contains(f.rejectedPath()));
    EXPECT_TRUE(problems_[1].contains(QStringLiteral("HTTP 404 Not Found"))) << problems_[1].toStdString();
    EXPECT_LT(problems_[1].size(), 600) << "the message carries the whole answer";

    QFile rejected(f.rejectedPath());
    ASSERT_TRUE(rejected.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = rejected.readAll().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 3);
    const int statuses[] = {400, 400, 404};
    for (int k = 0; k < 3; ++k) {
        const QJsonObject o = QJsonDocument::fromJson(lines[k]).object();
        EXPECT_EQ(o.value(QStringLiteral("status")).toInt(), statuses[k]);
        EXPECT_EQ(o.value(QStringLiteral("request")).toString().toLatin1(), server_.requests[k + 1].body);
    }
    EXPECT_EQ(QJsonDocument::fromJson(lines[0]).object().value(QStringLiteral("answer")).toString(),
              QStringLiteral("{\"detail\": \"frame not for this satellite\"}"));
    EXPECT_EQ(QJsonDocument::fromJson(lines[2]).object().value(QStringLiteral("answer")).toString(),
              QString(2048, QLatin1Char('x')));
}

TEST_F(ForwarderTest, AHangingServerTimesOutAndTheFrameIsSentAgain)
{
    server_.answer = [](const HttpRequest&, int i) { return i == 0 ? HttpAnswer::hanging() : HttpAnswer::created(); };
    ASSERT_TRUE(server_.listen());
    ForwarderOptions o = fast();
    o.requestTimeout = 200ms;
    SidsForwarder f(stationFor(server_.url()), o);
    watch(f);
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.forward(record(0)));
    ASSERT_TRUE(f.drain(20s));
    ASSERT_EQ(server_.requests.size(), 2u);
    expectFrame(server_.requests[1], 0);
    EXPECT_EQ(server_.requests[0].body, server_.requests[1].body);
    ASSERT_EQ(reasons_.size(), 1);
    EXPECT_EQ(reasons_[0], QStringLiteral("no answer within 0.200 s"));
    EXPECT_EQ(f.counts(), (SidsCounts{1, 0, 0}));
}

// A status a server answers with, and its reason phrase.
struct StatusCase {
    const char* name;
    int status;
    const char* reason;
};

class Retried : public ForwarderTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(Retried, IsKeptAndSentAgainNotSetAside)
{
    const StatusCase c = GetParam();
    server_.answer = [&](const HttpRequest&, int i) {
        return i < 3 ? HttpAnswer::of(c.status, c.reason) : HttpAnswer::created();
    };
    ASSERT_TRUE(server_.listen());
    SidsForwarder f(stationFor(server_.url()), fast());
    watch(f);
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.forward(record(0)));
    ASSERT_TRUE(f.drain(20s));
    EXPECT_EQ(server_.requests.size(), 4u);
    EXPECT_EQ(f.counts(), (SidsCounts{1, 0, 0}));
    EXPECT_EQ(delays_, (std::vector<qint64>{10, 20, 40}));
    ASSERT_EQ(problems_.size(), 1);
    EXPECT_TRUE(problems_[0].contains(QStringLiteral("HTTP %1 %2").arg(c.status).arg(QString::fromLatin1(c.reason))))
        << problems_[0].toStdString();
    EXPECT_FALSE(QFile::exists(f.rejectedPath()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Statuses, Retried, ::testing::Values(
    StatusCase{"s500", 500, "Internal Server Error"},
    StatusCase{"s502", 502, "Bad Gateway"},
    StatusCase{"s503", 503, "Service Unavailable"},
    StatusCase{"s408", 408, "Request Timeout"},
    StatusCase{"s425", 425, "Too Early"},
    StatusCase{"s429", 429, "Too Many Requests"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ForwarderTest, RetryAfterIsHonouredUpToTheLongestDelay)
{
    server_.answer = [](const HttpRequest&, int i) {
        HttpAnswer a = HttpAnswer::of(429, "Too Many Requests");
        a.headers = {{"Retry-After", i == 0 ? "1" : "3600"}};
        return i < 2 ? a : HttpAnswer::created();
    };
    ASSERT_TRUE(server_.listen());
    ForwarderOptions o = fast();
    o.maxRetryDelay = 1200ms;
    SidsForwarder f(stationFor(server_.url()), o);
    watch(f);
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.forward(record(0)));
    ASSERT_TRUE(f.drain(20s));
    EXPECT_EQ(delays_, (std::vector<qint64>{1000, 1200}));
    EXPECT_EQ(f.counts(), (SidsCounts{1, 0, 0}));
}

struct DelayCase {
    int attempt;
    qint64 ms;
};

class Backoff : public ::testing::TestWithParam<DelayCase> {};

TEST_P(Backoff, StartsAtOneSecondDoublingToFiveMinutes)
{
    // The forwarder's own limits on the delay type it shares with the TNC link.
    const ForwarderOptions defaults;
    RetryBackoff backoff(defaults.firstRetryDelay, defaults.maxRetryDelay);
    std::chrono::milliseconds delay{};
    for (int i = 0; i < GetParam().attempt; ++i) delay = backoff.next();
    EXPECT_EQ(delay.count(), GetParam().ms);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Attempts, Backoff, ::testing::Values(
    DelayCase{1, 1000}, DelayCase{2, 2000}, DelayCase{3, 4000}, DelayCase{4, 8000},
    DelayCase{9, 256'000}, DelayCase{10, 300'000}, DelayCase{11, 300'000}, DelayCase{100'000, 300'000}),
    [](const auto& info) { return "attempt" + std::to_string(info.param.attempt); });
// clang-format on

TEST_F(ForwarderTest, ASpoolWithATornLastRecordIsSentWithoutIt)
{
    {
        Spool spool(spoolDir());
        ASSERT_TRUE(spool.open());
        ASSERT_TRUE(spool.append("a=0"));
        ASSERT_TRUE(spool.append("a=1"));
        ASSERT_TRUE(spool.append("a=2"));
        QFile file(spool.spoolPath());
        ASSERT_TRUE(file.resize(file.size() - 2));  // the crash came while writing a=2
    }
    ASSERT_TRUE(server_.listen());
    SidsForwarder f(stationFor(server_.url()), fast());
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.drain(20s));
    ASSERT_EQ(server_.requests.size(), 2u);
    EXPECT_EQ(server_.requests[0].body, "a=0");
    EXPECT_EQ(server_.requests[1].body, "a=1");
}

TEST_F(ForwarderTest, TwoForwardersOnOneSpoolSendEachFrameOnce)
{
    ASSERT_TRUE(server_.listen());
    SidsForwarder a(stationFor(server_.url()), fast());
    SidsForwarder b(stationFor(server_.url()), fast());
    ASSERT_TRUE(a.start());
    ASSERT_TRUE(b.start());
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) ASSERT_TRUE((i % 2 ? b : a).forward(record(i)));
    ASSERT_TRUE(a.drain(20s));
    ASSERT_TRUE(b.drain(20s));
    ASSERT_EQ(server_.requests.size(), std::size_t(kFrames));
    for (int i = 0; i < kFrames; ++i) expectFrame(server_.requests[i], i);
    EXPECT_EQ(a.counts().forwarded + b.counts().forwarded, kFrames);
}

TEST_F(ForwarderTest, WhenTheSendingForwarderEndsTheOtherTakesOver)
{
    bool up = false;
    server_.answer = [&](const HttpRequest&, int) {
        return up ? HttpAnswer::created() : HttpAnswer::of(503, "Service Unavailable");
    };
    ASSERT_TRUE(server_.listen());
    auto a = std::make_unique<SidsForwarder>(stationFor(server_.url()), fast());
    SidsForwarder b(stationFor(server_.url()), fast());
    watch(*a);
    ASSERT_TRUE(a->start());
    ASSERT_TRUE(b.start());
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(a->forward(record(i)));
    ASSERT_TRUE(waitUntil([&] { return !delays_.empty(); }));
    EXPECT_EQ(b.counts().forwarded, 0);
    a.reset();
    up = true;
    ASSERT_TRUE(b.drain(20s));
    EXPECT_EQ(b.counts(), (SidsCounts{3, 0, 0}));
    const auto d = delivered();
    ASSERT_EQ(d.size(), 3u);
    for (const auto& [body, times] : d) EXPECT_EQ(times, 1) << body.toStdString();
}

TEST_F(ForwarderTest, WhatARunLeftIsSentFirstByTheNext)
{
    ASSERT_TRUE(server_.listen());
    const quint16 port = server_.port();
    const QString url = server_.url();
    server_.shutDown();
    {
        SidsForwarder f(stationFor(url), fast());
        watch(f);
        ASSERT_TRUE(f.start());
        ASSERT_TRUE(f.forward(record(0)));
        ASSERT_TRUE(f.forward(record(1)));
        ASSERT_TRUE(waitUntil([&] { return !delays_.empty(); }));
        EXPECT_FALSE(f.drain(50ms));
    }
    ASSERT_TRUE(server_.listen(port));
    SidsForwarder f(stationFor(url), fast());
    ASSERT_TRUE(f.start());
    EXPECT_EQ(f.counts().waiting, 2);
    ASSERT_TRUE(f.forward(record(2)));
    ASSERT_TRUE(f.drain(20s));
    ASSERT_EQ(server_.requests.size(), 3u);
    for (int i = 0; i < 3; ++i) expectFrame(server_.requests[i], i);
}

TEST_F(ForwarderTest, AnEndBetweenTheAnswerAndTheSpoolUpdateSendsTheFrameTwiceAtMost)
{
    ASSERT_TRUE(server_.listen());
    auto f = std::make_unique<SidsForwarder>(stationFor(server_.url()), fast());
    // The server has answered 201; the forwarder ends before it reads the answer.
    QObject::connect(&server_, &TestHttpServer::answered, [&](int i) {
        if (i == 0) f.reset();
    });
    ASSERT_TRUE(f->start());
    ASSERT_TRUE(f->forward(record(0)));
    ASSERT_TRUE(waitUntil([&] { return !f; }));

    SidsForwarder next(stationFor(server_.url()), fast());
    ASSERT_TRUE(next.start());
    ASSERT_TRUE(next.drain(20s));
    ASSERT_EQ(server_.requests.size(), 2u);
    EXPECT_EQ(server_.requests[0].body, server_.requests[1].body);
    EXPECT_EQ(next.counts(), (SidsCounts{1, 0, 0}));
}

class Redirect : public ForwarderTest, public ::testing::WithParamInterface<StatusCase> {};

TEST_P(Redirect, IsNotFollowedAndSaysWhere)
{
    const StatusCase c = GetParam();
    server_.answer = [&](const HttpRequest&, int i) {
        if (i > 0) return HttpAnswer::created();
        HttpAnswer a = HttpAnswer::of(c.status, c.reason);
        a.headers = {{"Location", server_.url(QStringLiteral("/elsewhere/")).toLatin1()}};
        return a;
    };
    ASSERT_TRUE(server_.listen());
    SidsForwarder f(stationFor(server_.url()), fast());
    watch(f);
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.forward(record(0)));
    ASSERT_TRUE(f.drain(20s));
    ASSERT_EQ(server_.requests.size(), 2u);
    for (const auto& r : server_.requests) {
        EXPECT_EQ(r.method, "POST");
        EXPECT_EQ(r.target, "/api/telemetry/");
    }
    ASSERT_EQ(reasons_.size(), 1);
    EXPECT_TRUE(reasons_[0].contains(QStringLiteral("redirects are not followed"))) << reasons_[0].toStdString();
    EXPECT_TRUE(reasons_[0].contains(server_.url(QStringLiteral("/elsewhere/")))) << reasons_[0].toStdString();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Statuses, Redirect, ::testing::Values(
    StatusCase{"s301", 301, "Moved Permanently"},
    StatusCase{"s302", 302, "Found"},
    StatusCase{"s303", 303, "See Other"},
    StatusCase{"s307", 307, "Temporary Redirect"},
    StatusCase{"s308", 308, "Permanent Redirect"}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST_F(ForwarderTest, NoPasswordOrTokenInAnyMessageOrTheRejectedFile)
{
    ASSERT_TRUE(server_.listen());
    const quint16 port = server_.port();
    const QString url = QStringLiteral("http://u5er:s3cret@127.0.0.1:%1/api/telemetry/?token=t0ken").arg(port);
    server_.shutDown();
    SidsForwarder f(stationFor(url), fast());
    watch(f);
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.forward(record(0)));
    ASSERT_TRUE(waitUntil([&] { return delays_.size() >= 2; }));

    // A server that repeats the secrets in its refusal.
    server_.answer = [](const HttpRequest&, int) {
        return HttpAnswer::of(401, "Unauthorized", "token t0ken or u5er:s3cret is not valid");
    };
    ASSERT_TRUE(server_.listen(port));
    ASSERT_TRUE(f.drain(20s));
    ASSERT_EQ(server_.requests.size(), 1u);
    EXPECT_EQ(server_.requests[0].target, "/api/telemetry/?token=t0ken");  // the server gets what the user set
    EXPECT_EQ(f.counts(), (SidsCounts{0, 0, 1}));

    QFile rejected(f.rejectedPath());
    ASSERT_TRUE(rejected.open(QIODevice::ReadOnly));
    const QString everything = problems_.join('\n') + reasons_.join('\n') + QString::fromUtf8(rejected.readAll());
    ASSERT_GE(problems_.size(), 2);
    for (const char* secret : {"s3cret", "t0ken", "u5er"}) {
        EXPECT_FALSE(everything.contains(QLatin1String(secret))) << secret << " in: " << everything.toStdString();
    }
}

TEST_F(ForwarderTest, CookiesAreNeitherKeptNorSent)
{
    server_.answer = [](const HttpRequest&, int) {
        HttpAnswer a = HttpAnswer::created();
        a.headers = {{"Set-Cookie", "station=tracked; Path=/"}};
        return a;
    };
    ASSERT_TRUE(server_.listen());
    SidsForwarder f(stationFor(server_.url()), fast());
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.forward(record(0)));
    ASSERT_TRUE(f.forward(record(1)));
    ASSERT_TRUE(f.drain(20s));
    ASSERT_EQ(server_.requests.size(), 2u);
    EXPECT_FALSE(server_.requests[1].hasHeader("cookie"));
}

TEST_F(ForwarderTest, BadSettingsRefuseToStartAndSendNothing)
{
    ASSERT_TRUE(server_.listen());
    StationSettings s = stationFor(server_.url());
    s.noradId.reset();
    s.callsign = QStringLiteral("DL1 ABC");
    SidsForwarder f(s, fast());
    EXPECT_FALSE(f.start());
    EXPECT_EQ(f.errorString().count(QLatin1Char('\n')), 1) << f.errorString().toStdString();
    EXPECT_TRUE(f.errorString().contains(QStringLiteral("NORAD ID")));
    EXPECT_TRUE(f.errorString().contains(QStringLiteral("callsign")));
    EXPECT_FALSE(f.forward(record(0)));
    EXPECT_FALSE(f.drain(10ms));
    EXPECT_TRUE(server_.requests.empty());
    EXPECT_FALSE(QFile::exists(spoolDir()));
}

TEST_F(ForwarderTest, DrainGivesUpAfterItsTimeAndTheFramesStay)
{
    ASSERT_TRUE(server_.listen());
    const QString url = server_.url();
    server_.shutDown();
    {
        SidsForwarder f(stationFor(url), fast());
        ASSERT_TRUE(f.start());
        ASSERT_TRUE(f.forward(record(0)));
        ASSERT_TRUE(f.forward(record(1)));
        EXPECT_FALSE(f.drain(150ms));
        EXPECT_EQ(f.counts().waiting, 2);
    }
    Spool spool(spoolDir());
    ASSERT_TRUE(spool.open());
    ASSERT_TRUE(spool.tryTakeSending());
    EXPECT_EQ(spool.waiting(), 2);
}

// ---- https

class Https : public ForwarderTest {
protected:
    void SetUp() override
    {
        const QString key = dir_.filePath(QStringLiteral("key.pem"));
        const QString cert = dir_.filePath(QStringLiteral("cert.pem"));
        QProcess openssl;
        openssl.start(
            QStringLiteral("openssl"),
            {QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"), QStringLiteral("ec"),
             QStringLiteral("-pkeyopt"), QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes"),
             QStringLiteral("-keyout"), key, QStringLiteral("-out"), cert, QStringLiteral("-days"), QStringLiteral("2"),
             QStringLiteral("-subj"), QStringLiteral("/CN=127.0.0.1"), QStringLiteral("-addext"),
             QStringLiteral("subjectAltName=IP:127.0.0.1")});
        ASSERT_TRUE(openssl.waitForFinished(30'000));
        ASSERT_EQ(openssl.exitCode(), 0) << "openssl could not make a test certificate: "
                                         << openssl.readAllStandardError().toStdString();
        QFile k(key), c(cert);
        ASSERT_TRUE(k.open(QIODevice::ReadOnly) && c.open(QIODevice::ReadOnly));
        certificate_ = QSslCertificate(c.readAll());
        const QSslKey privateKey(k.readAll(), QSsl::Ec);
        ASSERT_FALSE(certificate_.isNull());
        ASSERT_FALSE(privateKey.isNull());
        server_.setTls(certificate_, privateKey);
        ASSERT_TRUE(server_.listen());
        saved_ = QSslConfiguration::defaultConfiguration();
    }
    void TearDown() override { QSslConfiguration::setDefaultConfiguration(saved_); }
    QSslCertificate certificate_;
    QSslConfiguration saved_;
};

TEST_F(Https, AnUntrustedCertificateSendsNothingAndKeepsTheFrame)
{
    SidsForwarder f(stationFor(server_.url()), fast());
    watch(f);
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.forward(record(0)));
    ASSERT_TRUE(waitUntil([&] { return delays_.size() >= 2; }));
    EXPECT_TRUE(server_.requests.empty());
    EXPECT_EQ(f.counts(), (SidsCounts{0, 1, 0}));
    ASSERT_EQ(problems_.size(), 1);
    EXPECT_TRUE(problems_[0].contains(QStringLiteral("certificate"), Qt::CaseInsensitive))
        << problems_[0].toStdString();
}

TEST_F(Https, ATrustedCertificateDelivers)
{
    QSslConfiguration trusting = saved_;
    trusting.addCaCertificate(certificate_);
    QSslConfiguration::setDefaultConfiguration(trusting);
    SidsForwarder f(stationFor(server_.url()), fast());
    ASSERT_TRUE(f.start());
    ASSERT_TRUE(f.forward(record(0)));
    ASSERT_TRUE(f.drain(20s));
    ASSERT_EQ(server_.requests.size(), 1u);
    expectFrame(server_.requests[0], 0);
}

// ---- a real process, killed

TEST_F(ForwarderTest, AProgramKilledDuringASendHasItsFrameSentByTheNextStart)
{
    server_.answer = [](const HttpRequest&, int i) { return i == 0 ? HttpAnswer::hanging() : HttpAnswer::created(); };
    ASSERT_TRUE(server_.listen());
    QProcess first;
    first.start(QStringLiteral(SIDS_CHILD), {spoolDir(), server_.url(), QStringLiteral("1")});
    ASSERT_TRUE(waitUntil([&] { return !server_.requests.empty(); }));
    ASSERT_EQ(::kill(pid_t(first.processId()), SIGKILL), 0);
    ASSERT_TRUE(waitUntil([&] { return first.state() == QProcess::NotRunning; }));
    EXPECT_EQ(first.exitStatus(), QProcess::CrashExit);

    QProcess second;
    second.start(QStringLiteral(SIDS_CHILD), {spoolDir(), server_.url(), QStringLiteral("0")});
    ASSERT_TRUE(waitUntil([&] { return second.state() == QProcess::NotRunning; }));
    EXPECT_EQ(second.exitCode(), 0) << second.readAllStandardError().toStdString();

    // Seen twice: the killed program's request had reached the server. Taken once.
    ASSERT_EQ(server_.requests.size(), 2u);
    EXPECT_EQ(server_.requests[0].body, server_.requests[1].body);
    expectFrame(server_.requests[1], 0);
    EXPECT_EQ(delivered().size(), 1u);
    Spool spool(spoolDir());
    ASSERT_TRUE(spool.open());
    EXPECT_EQ(spool.waiting(), 0);
}

}  // namespace
