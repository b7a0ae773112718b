#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>
#include <ostream>

#include <QEventLoop>
#include <random>
#include <thread>

#include "StationTestSupport.h"
#include "TncLink.h"
#include "intake/LiveIntake.h"

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;
using State = TncLink::State;

namespace {

// Cases print as their names, so that test lists (and ctest) show what a case is.
template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

const ReceiveTime kPass{std::chrono::seconds(1498492800)};  // 2017-06-26 16:00:00

// A link with everything it says written down, and a live intake behind it.
struct Probe {
    TncLink link;
    QByteArray got;
    int chunks = 0;
    std::vector<std::pair<State, std::string>> states;
    std::vector<std::pair<std::string, bool>> losses;
    std::vector<Bytes> frames;
    LiveIntake intake{[this](const StampedFrame& p) { frames.emplace_back(p.data.begin(), p.data.end()); }};

    Probe()
    {
        QObject::connect(&link, &TncLink::bytesReceived, [this](const QByteArray& chunk) {
            got += chunk;
            ++chunks;
            intake.feed(spanOf(chunk), kPass);
        });
        QObject::connect(&link, &TncLink::stateChanged,
                         [this](State s, const QString& text) { states.emplace_back(s, text.toStdString()); });
        QObject::connect(&link, &TncLink::lost, [this](const QString& reason, bool byPeer) {
            losses.emplace_back(reason.toStdString(), byPeer);
            intake.connectionLost();
        });
    }
    std::vector<std::string> texts(State s) const
    {
        std::vector<std::string> out;
        for (const auto& [state, text] : states)
            if (state == s) out.push_back(text);
        return out;
    }
};

TncEndpoint local(quint16 port) { return *parseTncEndpoint(QStringLiteral("127.0.0.1:%1").arg(port), nullptr); }

std::string where(quint16 port) { return "127.0.0.1:" + std::to_string(port); }

TncLink::RetryPolicy quickRetries(std::chrono::milliseconds first, std::chrono::milliseconds longest)
{
    TncLink::RetryPolicy p;
    p.first = first;
    p.longest = longest;
    return p;
}

// ---------------------------------------------------------------- backoff

TEST(RetryBackoff, OneSecondDoublingToThirtyThenAgainAfterReset)
{
    RetryBackoff b(1000ms, 30000ms);
    std::vector<long> seen;
    for (int i = 0; i < 8; ++i) seen.push_back(static_cast<long>(b.next().count()));
    EXPECT_EQ(seen, (std::vector<long>{1000, 2000, 4000, 8000, 16000, 30000, 30000, 30000}));
    b.reset();
    EXPECT_EQ(b.next(), 1000ms);
}

// A decoder started before its TNC must find it within seconds, or the start of the pass is
// lost: 1, 2 and 4 s, then every 5 s, never the 8, 16 and 30 s that lost up to 60 frames.
TEST(RetryBackoff, TheLinkWaitsOneTwoFourThenFiveSeconds)
{
    const TncLink::RetryPolicy p;
    RetryBackoff b(p.first, p.longest);
    std::vector<long> seen;
    for (int i = 0; i < 6; ++i) seen.push_back(static_cast<long>(b.next().count()));
    EXPECT_EQ(seen, (std::vector<long>{1000, 2000, 4000, 5000, 5000, 5000}));
}

// ---------------------------------------------------------------- TCP

TEST(TncLinkTcp, GeneratedFramesArriveInOrderByteForByte)
{
    const std::vector<Bytes> frames = generatedFrames("--escapes --long --frames 400", 5);
    ASSERT_EQ(frames.size(), 400u);
    const QByteArray stream = kissStream(frames);
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) { FakeTnc::sendInPieces(s, stream, 99); };
    Probe p;
    p.link.start(local(port));
    ASSERT_TRUE(waitUntil([&] { return p.got.size() >= stream.size(); }));
    EXPECT_TRUE(p.got == stream);
    EXPECT_TRUE(p.frames == frames);
    EXPECT_GT(p.chunks, 1);
    ASSERT_GE(p.states.size(), 2u);
    EXPECT_EQ(p.states[0], std::make_pair(State::Connecting, "connecting to " + where(port)));
    EXPECT_EQ(p.states[1], std::make_pair(State::Connected, "connected to " + where(port)));
    EXPECT_TRUE(p.losses.empty());
}

TEST(TncLinkTcp, ServerClosingMidFrameDropsThePartialFrame)
{
    const std::vector<Bytes> frames = generatedFrames("--frames 11", 3);
    ASSERT_EQ(frames.size(), 11u);
    const std::vector<Bytes> whole(frames.begin(), frames.begin() + 10);
    QByteArray stream = kissStream(whole);
    const QByteArray last = kissStream({frames[10]});
    stream += last.left(last.size() / 2);
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) { FakeTnc::sendInPieces(s, stream, 4, [s] { s->disconnectFromHost(); }); };
    Probe p;
    p.link.start(local(port));
    ASSERT_TRUE(waitUntil([&] { return !p.losses.empty(); }));
    EXPECT_EQ(p.losses, (std::vector<std::pair<std::string, bool>>{{"The remote host closed the connection", true}}));
    EXPECT_TRUE(p.got == stream);
    EXPECT_TRUE(p.frames == whole);
    EXPECT_EQ(p.intake.counters().partialDropped, 1u);
    EXPECT_EQ(p.link.state(), State::Idle);
    EXPECT_EQ(p.link.statusText().toStdString(),
              "connection to " + where(port) + " lost: The remote host closed the connection");
}

// Megabytes at once, as a flood or a program that fell behind leaves them: read one chunk per
// turn of the event loop, so that a timer (a paint, a click) gets its turn between chunks.
QByteArray bigStream()
{
    QByteArray stream(3 << 20, '\0');
    for (qsizetype i = 0; i < stream.size(); ++i) stream[i] = static_cast<char>(i * 7 % 251);
    return stream;
}

TEST(TncLinkTcp, BigBacklogIsReadAChunkPerTurn)
{
    const QByteArray stream = bigStream();
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) { s->write(stream); };
    Probe p;
    // Chunks handed on since the last tick of a timer that runs on every turn of the loop.
    int chunksThisTurn = 0, mostInOneTurn = 0;
    QObject::connect(&p.link, &TncLink::bytesReceived,
                     [&] { mostInOneTurn = std::max(mostInOneTurn, ++chunksThisTurn); });
    QTimer everyTurn;
    QObject::connect(&everyTurn, &QTimer::timeout, [&] { chunksThisTurn = 0; });
    everyTurn.start(0);
    p.link.start(local(port));
    ASSERT_TRUE(waitUntil([&] { return p.got.size() >= stream.size(); }));
    EXPECT_TRUE(p.got == stream);
    EXPECT_GE(p.chunks, 48) << "64 KiB at a time";
    // One chunk of its own reading on, one when the socket brings more: never a megabyte.
    EXPECT_LE(mostInOneTurn, 2);
}

// The TNC closing right after a backlog: every byte is handed on before the loss is.
TEST(TncLinkTcp, BacklogBeforeTheEndIsHandedOnWhole)
{
    const QByteArray stream = bigStream();
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) {
        s->write(stream);
        s->disconnectFromHost();  // once the last byte is written
    };
    Probe p;
    qsizetype bytesAtLoss = -1;
    QObject::connect(&p.link, &TncLink::lost, [&] { bytesAtLoss = p.got.size(); });
    p.link.start(local(port));
    ASSERT_TRUE(waitUntil([&] { return !p.losses.empty(); }));
    EXPECT_EQ(bytesAtLoss, stream.size());
    EXPECT_TRUE(p.got == stream);
    EXPECT_TRUE(p.losses[0].second);
}

TEST(TncLinkTcp, RefusedWithoutReconnectEndsIdleWithTheReason)
{
    const quint16 port = unusedPort();
    Probe p;
    p.link.start(local(port));
    ASSERT_TRUE(waitUntil([&] { return !p.losses.empty(); }));
    EXPECT_EQ(p.losses, (std::vector<std::pair<std::string, bool>>{{"Connection refused", false}}));
    EXPECT_EQ(p.link.state(), State::Idle);
    EXPECT_EQ(p.texts(State::Idle),
              (std::vector<std::string>{"could not connect to " + where(port) + ": Connection refused"}));
}

// A listening socket that never accepts, its queue already full: the handshake of a further
// connection goes unanswered, as with a host that is down.
class DeafServer {
public:
    DeafServer()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(fd_, reinterpret_cast<sockaddr*>(&a), len);
        ::listen(fd_, 0);
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        for (int& c : fillers_) {
            c = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
            ::connect(c, reinterpret_cast<sockaddr*>(&a), len);
        }
    }
    ~DeafServer()
    {
        for (int c : fillers_) ::close(c);
        ::close(fd_);
    }
    quint16 port = 0;

private:
    int fd_ = -1;
    int fillers_[3] = {-1, -1, -1};
};

TEST(TncLinkTcp, UnansweredConnectGivesUpAfterTheTimeout)
{
    DeafServer deaf;
    Probe p;
    TncLink::RetryPolicy policy;
    policy.connectTimeout = 200ms;
    p.link.setRetryPolicy(policy);
    p.link.start(local(deaf.port));
    ASSERT_TRUE(waitUntil([&] { return !p.losses.empty(); }));
    EXPECT_EQ(p.losses, (std::vector<std::pair<std::string, bool>>{{"no answer within 0.2 s", false}}));
    EXPECT_EQ(p.link.statusText().toStdString(),
              "could not connect to " + where(deaf.port) + ": no answer within 0.2 s");
}

TEST(TncLinkTcp, ServerRestartReconnectsAndGoesOn)
{
    const std::vector<Bytes> frames = generatedFrames("--escapes --frames 300", 8);
    ASSERT_EQ(frames.size(), 300u);
    const QByteArray first = kissStream({frames.begin(), frames.begin() + 150});
    const QByteArray second = kissStream({frames.begin() + 150, frames.end()});
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) {
        if (tnc.connections == 1) {
            // The TNC goes away: the connection closes and nothing listens for a while.
            FakeTnc::sendInPieces(s, first, 1, [&tnc, s] {
                s->disconnectFromHost();
                tnc.stopListening();
            });
        } else {
            FakeTnc::sendInPieces(s, second, 2);
        }
    };
    Probe p;
    p.link.setReconnect(true);
    p.link.setRetryPolicy(quickRetries(20ms, 160ms));
    int refused = 0;
    QObject::connect(&p.link, &TncLink::lost, [&](const QString&, bool byPeer) {
        if (!byPeer && ++refused == 2) tnc.listen(port);  // back after two refused attempts
    });
    p.link.start(local(port));
    ASSERT_TRUE(waitUntil([&] { return p.got.size() >= first.size() + second.size(); }));
    EXPECT_TRUE(p.frames == frames);
    EXPECT_EQ(tnc.connections, 2);
    const std::string w = where(port);
    EXPECT_EQ(p.texts(State::Waiting),
              (std::vector<std::string>{
                  "connection to " + w + " lost: The remote host closed the connection; retrying in 0.02 s",
                  "could not connect to " + w + ": Connection refused; retrying in 0.04 s",
                  "could not connect to " + w + ": Connection refused; retrying in 0.08 s"}));
    EXPECT_EQ(p.link.state(), State::Connected);
}

TEST(TncLinkTcp, DelaysDoubleUntilAConnectionLasts)
{
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    // Every connection closes at once but the third, which stays well past stableAfter.
    tnc.onConnection = [&](QTcpSocket* s) {
        if (tnc.connections == 3)
            QTimer::singleShot(400, s, [s] { s->disconnectFromHost(); });
        else
            s->disconnectFromHost();
    };
    Probe p;
    p.link.setReconnect(true);
    auto policy = quickRetries(20ms, 60ms);
    policy.stableAfter = 150ms;
    p.link.setRetryPolicy(policy);
    p.link.start(local(port));
    ASSERT_TRUE(waitUntil([&] { return p.texts(State::Waiting).size() == 4; }));
    p.link.stop();
    std::vector<std::string> delays;
    for (const std::string& t : p.texts(State::Waiting)) delays.push_back(t.substr(t.rfind("in ") + 3));
    EXPECT_EQ(delays, (std::vector<std::string>{"0.02 s", "0.04 s", "0.02 s", "0.04 s"}));
}

TEST(TncLinkTcp, SendReachesTheTnc)
{
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    Probe p;
    EXPECT_FALSE(p.link.send(QByteArray("\xC0\x01\x32\xC0", 4)));  // not connected yet
    p.link.start(local(port));
    ASSERT_TRUE(waitUntil([&] { return p.link.state() == State::Connected; }));
    EXPECT_TRUE(p.link.send(QByteArray("\xC0\x01\x32\xC0", 4)));
    ASSERT_TRUE(waitUntil([&] { return tnc.received.size() == 4; }));
    EXPECT_EQ(tnc.received, QByteArray("\xC0\x01\x32\xC0", 4));
}

// ---------------------------------------------------------------- stop at any time

enum class StopAt { RightAfterStart, Connecting, Connected, FirstBytes, Lost, Waiting };

struct StopCase {
    const char* name;
    StopAt at;
};

class TncLinkStop : public ::testing::TestWithParam<StopCase> {};

TEST_P(TncLinkStop, LeavesTheLinkIdleSilentAndReusable)
{
    const StopAt at = GetParam().at;
    const QByteArray frame("\xC0\x00\x01\xC0", 4);
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) {
        if (at == StopAt::Lost && tnc.connections == 1)
            s->disconnectFromHost();
        else
            s->write(frame);
    };
    Probe p;
    p.link.setReconnect(true);
    p.link.setRetryPolicy(quickRetries(20ms, 20ms));
    bool stopped = false;
    auto stopNow = [&] {
        if (stopped) return;
        stopped = true;
        p.link.stop();
    };
    QObject::connect(&p.link, &TncLink::stateChanged, [&](State s) {
        if ((at == StopAt::Connecting && s == State::Connecting) ||
            (at == StopAt::Connected && s == State::Connected) || (at == StopAt::Waiting && s == State::Waiting))
            stopNow();
    });
    QObject::connect(&p.link, &TncLink::bytesReceived, [&] {
        if (at == StopAt::FirstBytes) stopNow();
    });
    QObject::connect(&p.link, &TncLink::lost, [&] {
        if (at == StopAt::Lost) stopNow();
    });
    if (at == StopAt::Waiting) tnc.stopListening();
    p.link.start(local(port));
    if (at == StopAt::RightAfterStart) stopNow();
    ASSERT_TRUE(waitUntil([&] { return stopped; }));
    EXPECT_EQ(p.link.state(), State::Idle);
    EXPECT_EQ(p.states.back(), std::make_pair(State::Idle, "stopped receiving from " + where(port)));
    // Nothing more comes: no retry, no bytes, no loss (the retry delay is 20 ms).
    const auto signalsBefore = p.states.size() + p.losses.size() + static_cast<std::size_t>(p.chunks);
    QEventLoop settle;
    QTimer::singleShot(150, &settle, &QEventLoop::quit);
    settle.exec();
    EXPECT_EQ(p.states.size() + p.losses.size() + static_cast<std::size_t>(p.chunks), signalsBefore);
    // And it starts again.
    if (at == StopAt::Waiting) tnc.listen(port);
    const int gotBefore = static_cast<int>(p.got.size());
    p.link.start(local(port));
    ASSERT_TRUE(waitUntil([&] { return p.got.size() >= gotBefore + frame.size(); }));
    EXPECT_EQ(p.link.state(), State::Connected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, TncLinkStop, ::testing::Values(
    StopCase{"right_after_start", StopAt::RightAfterStart},
    StopCase{"while_connecting",  StopAt::Connecting},
    StopCase{"on_connected",      StopAt::Connected},
    StopCase{"on_first_bytes",    StopAt::FirstBytes},
    StopCase{"on_lost",           StopAt::Lost},
    StopCase{"while_waiting",     StopAt::Waiting}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

TEST(TncLinkTcp, DestroyedWhileConnected)
{
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    bool peerGone = false;
    tnc.onConnection = [&](QTcpSocket* s) { QObject::connect(s, &QTcpSocket::disconnected, [&] { peerGone = true; }); };
    {
        Probe p;
        p.link.start(local(port));
        ASSERT_TRUE(waitUntil([&] { return p.link.state() == State::Connected; }));
    }
    EXPECT_TRUE(waitUntil([&] { return peerGone; }));
}

// ---------------------------------------------------------------- a silent peer

double cpuSeconds()
{
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

// CPU the whole process spends over half a second of an idle event loop. A link that polled
// or spun would use most of it; a sanity bound, not a measurement of speed.
double idleCpu()
{
    const double before = cpuSeconds();
    QEventLoop loop;
    QTimer::singleShot(500, &loop, &QEventLoop::quit);
    loop.exec();
    return cpuSeconds() - before;
}

TEST(TncLinkIdle, SilentTcpPeerCostsNoCpu)
{
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    Probe p;
    p.link.start(local(port));
    ASSERT_TRUE(waitUntil([&] { return p.link.state() == State::Connected; }));
    EXPECT_LT(idleCpu(), 0.05);
    EXPECT_EQ(p.link.state(), State::Connected);
}

// ---------------------------------------------------------------- serial

// A pseudo-terminal pair: the link opens the slave as a serial TNC, the test writes to the
// master as the TNC would.
class Pty {
public:
    Pty()
    {
        char name[256] = {};
        ok = ::openpty(&master, &slave, name, nullptr, nullptr) == 0;
        path = name;
    }
    ~Pty()
    {
        closeMaster();
        if (slave >= 0) ::close(slave);
    }
    void closeMaster()
    {
        if (master >= 0) ::close(master);
        master = -1;
    }
    bool ok = false;
    int master = -1, slave = -1;
    std::string path;
};

TEST(TncLinkSerial, FramesThroughAPseudoTerminalThenTheDeviceGoes)
{
    Pty pty;
    ASSERT_TRUE(pty.ok);
    std::vector<Bytes> frames = generatedFrames("--escapes --frames 200", 11);
    ASSERT_EQ(frames.size(), 200u);
    Bytes everyByte(256);
    for (int i = 0; i < 256; ++i) everyByte[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(i);
    frames.push_back(everyByte);  // a line discipline left on would change ^C, ^S, CR, DEL...
    QByteArray stream = kissStream(frames);
    stream += QByteArray("\xC0\x00\x01\x02", 4);  // cut off by the device going away

    Probe p;
    const QString device = QString::fromStdString(pty.path);
    p.link.start(*parseTncEndpoint(device + ":115200", nullptr));
    ASSERT_TRUE(waitUntil([&] { return p.link.state() == State::Connected; }));
    EXPECT_EQ(p.states.back().second, "connected to " + pty.path + " at 115200 baud");
    ::close(pty.slave);
    pty.slave = -1;

    // Blocking writes on a thread of their own: the pseudo-terminal holds only a few KiB.
    std::thread writer([&] {
        std::mt19937 rng(3);
        for (qsizetype pos = 0; pos < stream.size();) {
            const qsizetype n = std::min<qsizetype>(1 + rng() % 700, stream.size() - pos);
            const ssize_t w = ::write(pty.master, stream.constData() + pos, static_cast<std::size_t>(n));
            if (w <= 0) return;
            pos += w;
        }
    });
    const bool all = waitUntil([&] { return p.got.size() >= stream.size(); });
    writer.join();
    ASSERT_TRUE(all) << p.got.size() << " of " << stream.size();
    EXPECT_TRUE(p.got == stream);
    EXPECT_TRUE(p.frames == frames);

    // The TNC's end going away hangs the line up: the stream ended, as a TCP TNC closing it
    // ends it, and said as what happened (the system's words are about a later ioctl).
    pty.closeMaster();
    ASSERT_TRUE(waitUntil([&] { return !p.losses.empty(); }));
    EXPECT_EQ(p.losses[0], (std::pair<std::string, bool>{"the serial device closed (hang-up)", true}));
    EXPECT_EQ(p.link.state(), State::Idle);
    EXPECT_EQ(p.intake.counters().partialDropped, 1u);
}

TEST(TncLinkSerial, MissingDeviceIsALossWithTheSystemsReason)
{
    Probe p;
    p.link.start(*parseTncEndpoint(QStringLiteral("/nonexistent/ttyCorvane"), nullptr));
    EXPECT_EQ(p.link.state(), State::Connecting);  // the failure comes from the event loop
    ASSERT_TRUE(waitUntil([&] { return !p.losses.empty(); }));
    EXPECT_EQ(p.losses[0], std::make_pair(std::string("No such file or directory"), false));
    EXPECT_EQ(p.link.statusText().toStdString(),
              "could not connect to /nonexistent/ttyCorvane at 9600 baud: No such file or directory");
}

TEST(TncLinkIdle, SilentSerialTncCostsNoCpu)
{
    Pty pty;
    ASSERT_TRUE(pty.ok);
    Probe p;
    p.link.start(*parseTncEndpoint(QString::fromStdString(pty.path), nullptr));
    ASSERT_TRUE(waitUntil([&] { return p.link.state() == State::Connected; }));
    EXPECT_LT(idleCpu(), 0.05);
    EXPECT_EQ(p.link.state(), State::Connected);
}

}  // namespace
