// The TNC link against a real TNC: Dire Wolf decoding generated 9600 bd audio from its
// standard input and handing the frames over its KISS TCP port.

#include <gtest/gtest.h>

#include <QProcess>
#include <QStandardPaths>

#include "StationTestSupport.h"
#include "TncLink.h"
#include "intake/LiveIntake.h"

using namespace corvane;
using namespace corvane::testing;
using namespace std::chrono_literals;

namespace {

TEST(TncLinkDireWolf, FramesFromARealTncArriveWhole)
{
    const QString direwolf = QStandardPaths::findExecutable("direwolf");
    const QString genPackets = QStandardPaths::findExecutable("gen_packets");
    ASSERT_FALSE(direwolf.isEmpty() || genPackets.isEmpty()) << "Dire Wolf is not installed (scripts/setup does it)";

    TempDir dir;
    const QString d = QString::fromStdString(dir.path().string());
    // Binary info bytes, FEND and FESC among them, which Dire Wolf must escape on KISS.
    std::ofstream(dir.path() / "packets.txt") << "CORVNE>CQ:<0x01><0xc0><0xdb>hello\n"
                                              << "N0CALL-7>APRS-2:second\n";
    QProcess gen;
    gen.setStandardOutputFile(QProcess::nullDevice());
    gen.start(genPackets, {"-B", "9600", "-r", "48000", "-o", d + "/packets.wav", d + "/packets.txt"});
    ASSERT_TRUE(gen.waitForFinished());
    ASSERT_EQ(gen.exitCode(), 0);
    const quint16 port = unusedPort();
    std::ofstream(dir.path() / "direwolf.conf") << "ADEVICE stdin null\nACHANNELS 1\nARATE 48000\nMODEM 9600\n"
                                                << "KISSPORT " << port << "\nAGWPORT 0\n";

    QProcess tnc;
    tnc.setProcessChannelMode(QProcess::MergedChannels);
    QByteArray said;
    QObject::connect(&tnc, &QProcess::readyReadStandardOutput, [&] { said += tnc.readAllStandardOutput(); });
    tnc.start(direwolf, {"-c", d + "/direwolf.conf", "-t", "0", "-q", "hd"});
    ASSERT_TRUE(tnc.waitForStarted());

    std::vector<Bytes> frames;
    LiveIntake intake([&](const StampedFrame& p) { frames.emplace_back(p.data.begin(), p.data.end()); });
    std::vector<bool> losses;
    TncLink link;
    // Retries until Dire Wolf listens: no guess at how long it takes to start.
    link.setReconnect(true);
    TncLink::RetryPolicy quick;
    quick.first = 20ms;
    quick.longest = 200ms;
    link.setRetryPolicy(quick);
    QObject::connect(&link, &TncLink::bytesReceived, [&](const QByteArray& chunk) {
        intake.feed(spanOf(chunk), ReceiveTime(std::chrono::seconds(1498492800)));
    });
    QObject::connect(&link, &TncLink::lost, [&](const QString&, bool byPeer) {
        // Refused attempts while Dire Wolf starts do not count; the end of its input does.
        if (said.contains("Attached to KISS TCP client")) {
            losses.push_back(byPeer);
            link.stop();
        }
    });
    link.start(*parseTncEndpoint(QStringLiteral("127.0.0.1:%1").arg(port), nullptr));
    // Audio only once Dire Wolf has taken the connection, or it would decode to nobody.
    ASSERT_TRUE(waitUntil([&] { return said.contains("Attached to KISS TCP client"); })) << said.toStdString();
    tnc.write(QByteArray::fromStdString(readFile(dir.path().string() + "/packets.wav")));
    // Half a second of silence lets the decoder finish the last frame.
    tnc.write(QByteArray(48000, '\0'));
    // Dire Wolf hands its frames on from a queue of its own, which it drops when it exits at
    // the end of its input: the input ends only once both frames are here.
    ASSERT_TRUE(waitUntil([&] { return frames.size() >= 2; })) << said.toStdString();
    tnc.closeWriteChannel();  // Dire Wolf exits, closing the connection
    ASSERT_TRUE(waitUntil([&] { return !losses.empty(); })) << said.toStdString();
    EXPECT_EQ(losses, std::vector<bool>{true});
    tnc.waitForFinished();

    // The AX.25 frames by hand: addresses are ASCII shifted left one bit, blank-padded to six
    // characters, then the SSID byte; control 03, PID F0; gen_packets ends the info with the
    // line's newline.
    // clang-format off
    const std::vector<Bytes> expected{
        {0x00,
         0x86, 0xA2, 0x40, 0x40, 0x40, 0x40, 0xE0,   // CQ
         0x86, 0x9E, 0xA4, 0xAC, 0x9C, 0x8A, 0xE1,   // CORVNE
         0x03, 0xF0, 0x01, 0xC0, 0xDB, 'h', 'e', 'l', 'l', 'o', 0x0A},
        {0x00,
         0x82, 0xA0, 0xA4, 0xA6, 0x40, 0x40, 0xE4,   // APRS-2
         0x9C, 0x60, 0x86, 0x82, 0x98, 0x98, 0xEF,   // N0CALL-7
         0x03, 0xF0, 's', 'e', 'c', 'o', 'n', 'd', 0x0A}};
    // clang-format on
    EXPECT_EQ(frames, expected);
    EXPECT_EQ(intake.counters().nonDataDropped, 0u);
    EXPECT_EQ(intake.counters().partialDropped, 0u);
}

}  // namespace
