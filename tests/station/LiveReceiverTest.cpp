// Live reception whole, short of a front-end: a TNC on TCP in this process sends the
// generator's frames as a TNC would, in awkward ways; the receiver records them into a capture
// and hands them to the session; then the capture, read by the reader that opens files, must
// give exactly what the live run gave.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <QMetaObject>
#include <filesystem>
#include <ostream>

#include "FileSizeLimit.h"
#include "LiveReceiver.h"
#include "Session.h"
#include "SidsForwarder.h"
#include "StationTestSupport.h"
#include "reports/Csv.h"

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;

namespace {

template <class Case>
requires requires(const Case& c) { c.name; }
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// 2017-06-26 16:00:00.250 UTC.
const ReceiveTime kNow = ReceiveTime(std::chrono::milliseconds(1498492800250));

TncEndpoint local(quint16 port) { return *parseTncEndpoint(QStringLiteral("127.0.0.1:%1").arg(port), nullptr); }

std::vector<Bytes> dataFramesOf(const std::string& path)
{
    const std::string bytes = readFile(path);
    std::vector<Bytes> frames;
    for (Bytes& f : splitKiss(Bytes(bytes.begin(), bytes.end())))
        if (f[0] != kTimestampFrameType) frames.push_back(std::move(f));
    return frames;
}

// Writes one byte per turn of the event loop: every frame split at every place.
void sendByteByByte(QTcpSocket* s, const QByteArray& bytes)
{
    auto* timer = new QTimer(s);
    auto pos = std::make_shared<qsizetype>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, s, bytes, pos] {
        s->write(bytes.constData() + *pos, 1);
        if (++*pos == bytes.size()) timer->deleteLater();
    });
    timer->start(0);
}

// A sink of the test's own, after the receiver's: what a consumer of the stream gets.
struct Collector : LiveSink {
    std::vector<Bytes> frames;
    std::vector<std::pair<qint64, int>> times;  // receive time in ms, KISS port
    std::function<void()> afterEach;
    void pair(const StampedFrame& p, std::int64_t receivedMs) override
    {
        frames.emplace_back(p.data.begin(), p.data.end());
        times.emplace_back(receivedMs, kissPort(p.data));
        if (afterEach) afterEach();
    }
};

// A receiver on a session, with what it says written down.
struct Station {
    Session session{"C"};
    // Before the receiver: a sink must outlive it, since the receiver ends its run (and tells
    // its sinks) as it goes.
    Collector sink;
    LiveReceiver receiver{session};
    std::vector<Bytes>& forwarded = sink.frames;
    std::vector<std::pair<qint64, int>>& forwardedTimes = sink.times;
    int arrivals = 0;
    std::vector<bool> losses;

    Station()
    {
        receiver.setClock([] { return kNow; });
        TncLink::RetryPolicy quick;
        quick.first = 10ms;
        receiver.setRetryPolicy(quick);
        receiver.addSink(&sink);
        QObject::connect(&receiver, &LiveReceiver::framesArrived, [this] { ++arrivals; });
        QObject::connect(&receiver, &LiveReceiver::lost,
                         [this](const QString&, bool byPeer) { losses.push_back(byPeer); });
    }
};

// ---------------------------------------------------------------- what the TNC sends

struct Traffic {
    const char* name;
    // The TNC's bytes for each connection, made of the frames; the receiver reconnects after each.
    std::vector<QByteArray> (*connections)(const std::vector<Bytes>& frames);
    bool byteByByte;
    std::uint64_t nonData, oversized, partial;
};

std::vector<QByteArray> plain(const std::vector<Bytes>& f) { return {kissStream(f)}; }

std::vector<QByteArray> withJunk(const std::vector<Bytes>& f)
{
    // Bytes of a frame the connection came in the middle of, then KISS commands (TXDELAY,
    // a port's SETHARDWARE) between the frames, and a single FEND shared by two frames.
    QByteArray s("\x41\x42\xDB\xDC", 4);
    for (std::size_t i = 0; i < f.size(); ++i) {
        QByteArray one = kissStream({f[i]});
        if (i % 50 == 7) one.chop(1);  // the next frame's FEND closes this one
        s += one;
        if (i % 40 == 3) s += QByteArray("\xC0\x01\x32\xC0\xC0\x56\x01\x02\xC0", 9);
    }
    return {s};
}

std::vector<QByteArray> neverEnding(const std::vector<Bytes>& f)
{
    const std::size_t half = f.size() / 2;
    QByteArray s = kissStream({f.begin(), f.begin() + static_cast<std::ptrdiff_t>(half)});
    s += QByteArray("\xC0\x00", 2) + QByteArray(1536 << 10, 'x');  // 1.5 MiB, no FEND
    s += kissStream({f.begin() + static_cast<std::ptrdiff_t>(half), f.end()});
    return {s};
}

std::vector<QByteArray> restartMidFrame(const std::vector<Bytes>& f)
{
    const std::size_t half = f.size() / 2;
    QByteArray first = kissStream({f.begin(), f.begin() + static_cast<std::ptrdiff_t>(half)});
    const QByteArray cut = kissStream({f[half]});
    first += cut.left(cut.size() - 2);
    return {first, kissStream({f.begin() + static_cast<std::ptrdiff_t>(half), f.end()})};
}

class Reception : public ::testing::TestWithParam<Traffic> {};

TEST_P(Reception, CaptureAndSessionHoldExactlyWhatAFileRunOfTheCaptureGives)
{
    const Traffic& t = GetParam();
    const std::vector<Bytes> frames = generatedFrames("--escapes --long --frames 300", 17);
    ASSERT_EQ(frames.size(), 300u);
    const std::vector<QByteArray> connections = t.connections(frames);

    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) {
        const QByteArray& bytes = connections[static_cast<std::size_t>(tnc.connections - 1)];
        const bool last = tnc.connections == static_cast<int>(connections.size());
        if (t.byteByByte)
            sendByteByByte(s, bytes);
        else
            FakeTnc::sendInPieces(s, bytes, 7, [s, last] {
                if (!last) s->disconnectFromHost();
            });
    };

    TempDir dir;
    const std::string path = (dir.path() / "live.kss").string();
    Station st;
    int dropSignals = 0;
    QObject::connect(&st.receiver, &LiveReceiver::framesDropped, [&] { ++dropSignals; });
    QString error;
    ASSERT_TRUE(st.receiver.start(local(port), path, &error)) << error.toStdString();
    ASSERT_TRUE(waitUntil([&] { return st.receiver.counters().dataFrames == frames.size(); }));
    ASSERT_TRUE(st.receiver.stop());
    st.session.finishLiveRun();

    const LiveIntakeCounters c = st.receiver.counters();
    EXPECT_EQ(c.nonDataDropped, t.nonData);
    EXPECT_EQ(c.oversizedDropped, t.oversized);
    EXPECT_EQ(c.partialDropped, t.partial);
    // Said when they rise, for a status line to show them: at least once when any were
    // dropped, never otherwise, and never once per frame.
    const std::uint64_t drops = t.nonData + t.oversized + t.partial;
    EXPECT_EQ(dropSignals > 0, drops > 0);
    EXPECT_LE(static_cast<std::uint64_t>(dropSignals), drops);
    EXPECT_EQ(tnc.connections, static_cast<int>(connections.size())) << "one capture across reconnections";
    EXPECT_TRUE(dataFramesOf(path) == frames);
    EXPECT_TRUE(st.forwarded == frames);
    EXPECT_EQ(st.forwardedTimes.front(), std::make_pair(qint64{1498492800250}, 0));
    EXPECT_GT(st.arrivals, 0);
    EXPECT_LT(st.arrivals, static_cast<int>(frames.size()) + 1);

    Session file{"C"};
    file.openFiles({path});
    const Session& live = st.session;
    ASSERT_EQ(live.log().size(), file.log().size());
    for (std::size_t i = 0; i < live.log().size(); ++i) {
        ASSERT_EQ(live.log().summaryLine(i), file.log().summaryLine(i)) << i;
        ASSERT_EQ(live.log().hexLine(i), file.log().hexLine(i)) << i;
    }
    EXPECT_EQ(live.summary().filesRead, 1);
    EXPECT_EQ(live.view().Text1, file.view().Text1);
    EXPECT_EQ(live.view().Text2, file.view().Text2);
    EXPECT_EQ(live.AmradText(), file.AmradText());
    EXPECT_EQ(buildCsvExport(live.frame().FrameCount, live.journal()),
              buildCsvExport(file.frame().FrameCount, file.journal()));
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(Cases, Reception, ::testing::Values(
    Traffic{"random_chunks",                   plain,           false, 0, 0, 0},
    Traffic{"every_byte_on_its_own",           plain,           true,  0, 0, 0},
    Traffic{"junk_commands_and_shared_fends",  withJunk,        false, 16, 0, 0},
    Traffic{"a_frame_that_never_ends",         neverEnding,     false, 0, 1, 0},
    Traffic{"tnc_restarts_in_a_frame",         restartMidFrame, false, 0, 0, 1}),
    [](const ::testing::TestParamInfo<Traffic>& i) { return std::string(i.param.name); });
// clang-format on

// ---------------------------------------------------------------- the sinks

// The port is the type byte's high nibble; a command on any port is no frame for a sink.
TEST(LiveReceiverSinks, EveryDataFrameWithItsTimeAndPort)
{
    const std::vector<Bytes> sent = {{0x00, 'a'}, {0x10, 'b'}, {0x51, 'c'}, {0xA0, 'd'}, {0xF0, 0xC0, 0xDB}};
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) { s->write(kissStream(sent)); };
    Station st;
    ASSERT_TRUE(st.receiver.start(local(port), "", nullptr));
    ASSERT_TRUE(waitUntil([&] { return st.forwarded.size() == 4; }));
    EXPECT_EQ(st.forwarded, (std::vector<Bytes>{{0x00, 'a'}, {0x10, 'b'}, {0xA0, 'd'}, {0xF0, 0xC0, 0xDB}}));
    const qint64 ms = 1498492800250;
    EXPECT_EQ(st.forwardedTimes, (std::vector<std::pair<qint64, int>>{{ms, 0}, {ms, 1}, {ms, 10}, {ms, 15}}));
    EXPECT_EQ(st.session.frame().FrameCount, 4);
    EXPECT_EQ(st.receiver.counters().nonDataDropped, 1u);
}

// Two programs on one TNC with the same station settings: the first to receive forwards every
// frame, the second receives and records them all but spools none, and says who forwards.
// A server unreachable on purpose: the spool is what counts here, sending is the forwarder's.
TEST(LiveReceiverSinks, OneForwarderPerStation)
{
    const std::vector<Bytes> frames = generatedFrames("--frames 30", 5);
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) { s->write(kissStream(frames)); };
    TempDir dir;
    StationSettings station;
    station.callsign = QStringLiteral("DL1ABC");
    station.latitude = 49.7;
    station.longitude = 8.9;
    station.noradId = 43017;
    station.serverUrl = QStringLiteral("http://127.0.0.1:1/api/telemetry/");
    station.forwarding = true;
    ForwarderOptions options;
    options.spoolDirectory = QString::fromStdString((dir.path() / "spool").string());
    SidsForwarder firstForwarder(station, options), secondForwarder(station, options);
    ASSERT_TRUE(firstForwarder.start());
    ASSERT_TRUE(secondForwarder.start());

    Station first, second;
    first.receiver.setForwarder(&firstForwarder);
    second.receiver.setForwarder(&secondForwarder);
    QStringList refusals;
    QObject::connect(&second.receiver, &LiveReceiver::forwardingRefused,
                     [&](const QString& message) { refusals << message; });
    ASSERT_TRUE(first.receiver.start(local(port), (dir.path() / "first.kss").string(), nullptr));
    ASSERT_TRUE(second.receiver.start(local(port), (dir.path() / "second.kss").string(), nullptr));
    ASSERT_TRUE(waitUntil(
        [&] { return first.receiver.counters().dataFrames == 30 && second.receiver.counters().dataFrames == 30; }));

    EXPECT_TRUE(first.receiver.forwarding().isForwarding());
    EXPECT_EQ(first.receiver.forwarding().counts().spooled, 30);
    EXPECT_FALSE(second.receiver.forwarding().isForwarding());
    EXPECT_EQ(second.receiver.forwarding().counts().spooled, 0);
    EXPECT_EQ(dataFramesOf((dir.path() / "second.kss").string()).size(), 30u) << "recorded all the same";
    ASSERT_EQ(refusals.size(), 1);
    const QString pid = QStringLiteral("(pid %1)").arg(QCoreApplication::applicationPid());
    EXPECT_TRUE(refusals.front().contains(pid)) << refusals.front().toStdString();
    EXPECT_TRUE(refusals.front().contains(QStringLiteral("DL1ABC"))) << refusals.front().toStdString();

    // The first one stops: the next run of the second forwards.
    first.receiver.stop();
    second.receiver.stop();
    ASSERT_TRUE(second.receiver.start(local(port), (dir.path() / "second.kss").string(), nullptr));
    EXPECT_TRUE(second.receiver.forwarding().isForwarding());
    ASSERT_TRUE(waitUntil([&] { return second.receiver.counters().dataFrames == 30; }));
    EXPECT_EQ(second.receiver.forwarding().counts().spooled, 30);
}

// ---------------------------------------------------------------- stopping and refusing

// Stopped from a sink in the middle of a piece that holds more frames: the rest of the piece
// goes nowhere, and the receiver starts again cleanly.
TEST(LiveReceiverStop, FromASinkInTheMiddleOfAPiece)
{
    const std::vector<Bytes> frames = generatedFrames("--frames 40", 2);
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) { s->write(kissStream(frames)); };
    TempDir dir;
    const std::string path = (dir.path() / "live.kss").string();
    Station st;
    st.sink.afterEach = [&] {
        if (st.forwarded.size() == 5) st.receiver.stop();
    };
    ASSERT_TRUE(st.receiver.start(local(port), path, nullptr));
    ASSERT_TRUE(waitUntil([&] { return !st.receiver.isReceiving(); }));
    QCoreApplication::processEvents();
    EXPECT_EQ(st.forwarded.size(), 5u);
    EXPECT_EQ(st.session.frame().FrameCount, 5);
    EXPECT_EQ(dataFramesOf(path).size(), 5u);

    ASSERT_TRUE(st.receiver.start(local(port), path, nullptr));
    ASSERT_TRUE(waitUntil([&] { return st.receiver.counters().dataFrames == frames.size(); }));
    st.receiver.stop();
    EXPECT_EQ(st.session.frame().FrameCount, 45) << "the five already recorded, read first, and forty new";
    EXPECT_EQ(dataFramesOf(path).size(), 45u);
}

// A TNC that never answered: the capture the run made is removed again, empty as it is, so
// that no empty pass lies about; one that was there before (empty or not) stays as it was,
// and so does one the run received into.
TEST(LiveReceiverStop, AnEmptyCaptureTheRunMadeIsRemoved)
{
    const quint16 refused = unusedPort();
    TempDir dir;
    const std::string made = (dir.path() / "made.kss").string();
    const std::string there = dir.write("there.kss", Bytes{});
    for (const std::string& path : {made, there}) {
        Station st;
        st.receiver.setReconnect(false);
        ASSERT_TRUE(st.receiver.start(local(refused), path, nullptr));
        ASSERT_TRUE(waitUntil([&] { return !st.losses.empty(); }));
        EXPECT_TRUE(st.receiver.stop());
    }
    EXPECT_FALSE(std::filesystem::exists(made));
    EXPECT_TRUE(std::filesystem::exists(there));

    const std::vector<Bytes> frames = generatedFrames("--frames 3", 9);
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) { s->write(kissStream(frames)); };
    Station st;
    ASSERT_TRUE(st.receiver.start(local(port), made, nullptr));
    ASSERT_TRUE(waitUntil([&] { return st.receiver.counters().dataFrames == 3; }));
    EXPECT_TRUE(st.receiver.stop());
    EXPECT_EQ(dataFramesOf(made).size(), 3u);
}

TEST(LiveReceiverStop, CaptureThatCannotBeRecordedIntoRefusesBeforeConnecting)
{
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    TempDir dir;
    const std::string target = dir.write("old.kss", capture({rebootCount(1)}));
    const std::string link = (dir.path() / "link.kss").string();
    std::filesystem::create_symlink(target, link);

    Station st;
    st.session.openFiles({target});
    QString error;
    EXPECT_FALSE(st.receiver.start(local(port), link, &error));
    EXPECT_EQ(error.toStdString(), "cannot record into " + link + ": it is a symbolic link");
    EXPECT_FALSE(st.receiver.isReceiving());
    EXPECT_EQ(st.session.CurrentFile(), target) << "the run before stays as it was";
    EXPECT_EQ(st.session.frame().FrameCount, 1);
    QCoreApplication::processEvents();
    EXPECT_EQ(tnc.connections, 0);
}

// ---------------------------------------------------------------- a disk that fills up

// Said once, reception goes on, and once there is room the frames that waited are written
// without a further frame having to come to push them.
TEST(LiveReceiverDiskFull, SaidOnceReceptionGoesOnAndTheBacklogIsWrittenLater)
{
    const std::vector<Bytes> frames = generatedFrames("--frames 60", 4);
    const std::size_t before = 20;
    FakeTnc tnc;
    const quint16 port = tnc.listen();
    QTcpSocket* peer = nullptr;
    tnc.onConnection = [&](QTcpSocket* s) {
        peer = s;
        s->write(kissStream({frames.begin(), frames.begin() + before}));
    };
    TempDir dir;
    const std::string path = (dir.path() / "live.kss").string();
    Station st;
    RecorderOptions quick;
    quick.retryInterval = 20ms;
    st.receiver.setRecorderOptions(quick);
    std::vector<std::string> failures;
    std::vector<quint64> resumes;
    QObject::connect(&st.receiver, &LiveReceiver::recordingFailed,
                     [&](const QString& reason) { failures.push_back(reason.toStdString()); });
    QObject::connect(&st.receiver, &LiveReceiver::recordingResumed, [&](quint64 lost) { resumes.push_back(lost); });
    ASSERT_TRUE(st.receiver.start(local(port), path, nullptr));
    ASSERT_TRUE(waitUntil([&] { return st.receiver.counters().dataFrames == before; }));
    {
        FileSizeLimit full(static_cast<rlim_t>(std::filesystem::file_size(path)));
        peer->write(kissStream({frames.begin() + before, frames.end()}));
        ASSERT_TRUE(waitUntil([&] { return st.receiver.counters().dataFrames == frames.size(); }));
        EXPECT_EQ(failures, std::vector<std::string>{"File too large"});
        EXPECT_TRUE(st.receiver.recordingFailing());
        EXPECT_EQ(st.session.frame().FrameCount, 60) << "reception goes on";
    }
    ASSERT_TRUE(waitUntil([&] { return !resumes.empty(); }));
    EXPECT_EQ(resumes, std::vector<quint64>{0});
    EXPECT_FALSE(st.receiver.recordingFailing());
    EXPECT_TRUE(st.receiver.stop());
    EXPECT_TRUE(dataFramesOf(path) == frames);
}

}  // namespace
