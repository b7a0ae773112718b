// The whole live path short of the window: a TNC on TCP that restarts in the middle of a
// frame, the link, the live intake and the recorder, and the capture read back by the same
// reader that opens files.

#include <gtest/gtest.h>

#include "CaptureRecorder.h"
#include "Session.h"
#include "StationTestSupport.h"
#include "TncLink.h"
#include "intake/LiveIntake.h"

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;

namespace {

TEST(LiveRecording, CaptureReadsBackToExactlyTheFramesSent)
{
    const std::vector<Bytes> frames = generatedFrames("--escapes --long --short --frames 500", 21);
    ASSERT_GT(frames.size(), 400u);
    const std::size_t half = frames.size() / 2;
    QByteArray first = kissStream({frames.begin(), frames.begin() + static_cast<std::ptrdiff_t>(half)});
    const QByteArray cut = kissStream({frames[half]});
    first += cut.left(cut.size() - 3);  // the TNC dies three bytes before the end of a frame
    const QByteArray second = kissStream({frames.begin() + static_cast<std::ptrdiff_t>(half), frames.end()});

    FakeTnc tnc;
    const quint16 port = tnc.listen();
    tnc.onConnection = [&](QTcpSocket* s) {
        if (tnc.connections == 1)
            FakeTnc::sendInPieces(s, first, 31, [s] { s->disconnectFromHost(); });
        else
            FakeTnc::sendInPieces(s, second, 32);
    };

    TempDir dir;
    const std::string path = (dir.path() / "live.kss").string();
    CaptureRecorder recorder;
    ASSERT_TRUE(recorder.open(path).ok);
    // 2017-06-26 16:00:00 and 16:00:01 for the two connections.
    ReceiveTime now{std::chrono::seconds(1498492800)};
    LiveIntake intake([&](const StampedFrame& pair) { recorder.append(pair); });
    TncLink link;
    link.setReconnect(true);
    TncLink::RetryPolicy quick;
    quick.first = 10ms;
    link.setRetryPolicy(quick);
    QObject::connect(&link, &TncLink::bytesReceived, [&](const QByteArray& chunk) { intake.feed(spanOf(chunk), now); });
    QObject::connect(&link, &TncLink::lost, [&] {
        intake.connectionLost();
        now += 1s;
    });
    link.start(*parseTncEndpoint(QStringLiteral("127.0.0.1:%1").arg(port), nullptr));
    ASSERT_TRUE(waitUntil([&] { return intake.counters().dataFrames == frames.size(); }));
    link.stop();
    ASSERT_TRUE(recorder.close());
    EXPECT_EQ(intake.counters().partialDropped, 1u);
    EXPECT_EQ(recorder.pairsWritten(), frames.size());

    // Byte for byte: each frame behind the stamp of its connection.
    const std::string bytes = readFile(path);
    std::vector<Bytes> expected;
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const std::string stamp = i < half ? "\x09"
                                             "2017-06-26 16:00:00"
                                           : "\x09"
                                             "2017-06-26 16:00:01";
        expected.emplace_back(stamp.begin(), stamp.end());
        expected.push_back(frames[i]);
    }
    EXPECT_TRUE(splitKiss(Bytes(bytes.begin(), bytes.end())) == expected);

    // And as the program reads it: every frame counted, logged with its stamp, in order.
    Session session;
    session.openFiles({path});
    ASSERT_EQ(session.summary().filesRead, 1);
    EXPECT_EQ(session.frame().FrameCount, static_cast<std::int32_t>(frames.size()));
    ASSERT_EQ(session.log().size(), frames.size());
    for (std::size_t i = 0; i < frames.size(); ++i) {
        const auto hex = session.log().hexBytes(i);
        ASSERT_EQ(Bytes(hex.begin(), hex.end()), Bytes(frames[i].begin() + 1, frames[i].end())) << "frame " << i;
    }
    EXPECT_NE(session.log().summaryLine(0).find("2017-06-26 16:00:00"), std::string::npos);
    EXPECT_NE(session.log().summaryLine(frames.size() - 1).find("2017-06-26 16:00:01"), std::string::npos);
}

}  // namespace
