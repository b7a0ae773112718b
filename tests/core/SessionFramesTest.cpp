// One frame at a time through Session::handleFrame, as a capture file's reader and a live
// link both hand them on: the frame state, the log, the store and what observers are told.

#include <gtest/gtest.h>

#include <algorithm>

#include "Session.h"
#include "TestFrames.h"
#include "reports/Csv.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

TEST(HandleFrame, TimestampThenDataFrame)
{
    Session s;
    Bytes data = dataFrame(0, 0);
    data.push_back(0);  // 21 bytes
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    s.handleFrame(data);
    EXPECT_EQ(s.frame().FrameTimestamp.view(), "2017-06-26 16:24:00");
    EXPECT_EQ(s.frame().FrameCount, 1);
    EXPECT_EQ(s.frame().FrameLength, 21);
    ASSERT_EQ(s.log().size(), 1u);
    EXPECT_EQ(s.log().summaryLine(0),
              "1    | 2017-06-26 16:24:00 | counter: 96  | application ID: 0   | message ID: 0  ");
}

TEST(HandleFrame, TimestampFramesAreNotLoggedNorCounted)
{
    Session s;
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    EXPECT_EQ(s.log().size(), 0u);
    EXPECT_EQ(s.frame().FrameCount, 0);
}

// The buffer keeps positions 1 to 512; the log keeps the whole frame for its hex line.
TEST(HandleFrame, LongFrameKeepsFirst512BytesAndFullHexLine)
{
    Session s;
    Bytes f(600);
    for (std::size_t i = 0; i < f.size(); ++i) f[i] = static_cast<std::uint8_t>(i + 1);
    f[0] = 0;
    s.handleFrame(f);
    EXPECT_EQ(s.frame().FrameLength, 600);
    EXPECT_EQ(s.frame().at(512), f[511]);
    EXPECT_EQ(s.log().hexLine(0).size(), 599u * 3);
}

TEST(HandleFrame, HexLineStartsAtTheSecondByte)
{
    Session s;
    s.handleFrame(Bytes{0, 0x96, 0x0A, 0xFF});
    EXPECT_EQ(s.log().hexLine(0), "96 0A FF ");
}

TEST(HandleFrame, ShortFramesReadWhatEarlierFramesLeft)
{
    Session s;
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    // A 5-byte timestamp frame takes positions 6 to 20 from the frame before.
    s.handleFrame(Bytes{9, 'X', 'Y', 'Z', 'W'});
    EXPECT_EQ(s.frame().FrameTimestamp.view(), "XYZW-06-26 16:24:00");
    // A one-byte data frame: its IDs are the stale bytes at 18 and 19, its hex line empty.
    s.handleFrame(dataFrame(5, 204, {3, 0}));
    s.handleFrame(Bytes{0});
    EXPECT_EQ(s.store()[895].Count, 2);
    EXPECT_EQ(s.log().hexLine(1), "");
    EXPECT_EQ(s.log().summaryLine(1).substr(0, 4), "2   ");
}

TEST(HandleFrame, ShortFrameDecodesStaleBytesOfEarlierFrames)
{
    Session s;
    Bytes longer = dataFrameOfLength(41, 81, 41);
    for (int p = 21; p <= 41; ++p) longer[static_cast<std::size_t>(p - 1)] = 0x11;
    s.handleFrame(longer);
    s.handleFrame(dataFrame(41, 81, {0, 0x01, 0x00, 0x02, 0x00, 0x03, 0x00, 0x04, 0x00, 0x05}));  // length 30
    EXPECT_EQ(s.store()[104].value(2), 4);
    EXPECT_EQ(s.store()[105].value(2), 0x1105);  // high byte at 31 left by the first frame
    EXPECT_EQ(s.store()[110].value(2), 0x1111);
    EXPECT_EQ(s.store()[110].Count, 2);
}

TEST(HandleFrame, OneByteFrameReachesTheFreeTextOnlyThroughStaleIds)
{
    Session s;
    s.handleFrame(dataFrame(5, 176, {0x41, 0x42, 0x43}));
    EXPECT_EQ(s.AmradText(), "AB");
    // Positions 18 and 19 still say 5/176; FrameLength 1 gives an empty text.
    s.handleFrame(Bytes{0});
    EXPECT_EQ(s.AmradText(), "");
}

TEST(HandleFrame, UptimeTextsGoToTheirOwnSlots)
{
    Session s;
    s.handleFrame(dataFrame(38, 64, {5, 4, 3, 2}));
    s.handleFrame(dataFrame(38, 64, {0x3B, 0x3B, 0x17, 0x0A}));
    s.handleFrame(dataFrame(38, 74, {0xFF, 0xFF, 0xFF, 0xFF}));
    EXPECT_EQ(s.store()[966].Count, 2);
    EXPECT_EQ(s.store()[966].TextA, "10d 23:59:59");
    EXPECT_EQ(s.store()[966].TextB, "");
    EXPECT_EQ(s.store()[966].value(1), 0);
    EXPECT_EQ(s.store()[967].TextB, "255d 255:255:255");
    EXPECT_EQ(s.store()[967].TextA, "");
}

TEST(HandleFrame, ThousandFramesFillAMessageAndTheNextRecordsNothing)
{
    Session s;
    for (int i = 0; i < kMaxSamples + 1; ++i) s.handleFrame(dataFrame(41, 81, {static_cast<std::uint8_t>(i)}));
    for (int c = 100; c <= 110; ++c) EXPECT_EQ(s.store()[c].Count, kMaxSamples);
    EXPECT_EQ(s.store()[100].value(kMaxSamples), (kMaxSamples - 1) % 256);
    // 100-108 have CSV columns, 109 and 110 none: nine values from each of the first 1000 frames.
    EXPECT_EQ(s.journal().entries.size(), 9u * kMaxSamples);
}

// A new run empties the store, the frame count and the journal; the uptime texts, the
// timestamp and the frame log stay.
TEST(HandleFrame, NewRunEmptiesTheStoreButKeepsUptimeTextsTimestampAndLog)
{
    Session s;
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    s.handleFrame(dataFrame(38, 64, {5, 4, 3, 2}));
    s.handleFrame(dataFrame(38, 74, {0, 0, 0, 1}));
    for (int i = 0; i < 5; ++i) s.handleFrame(obcStatus(7));
    s.beginOpenCommand();
    for (int c : {888, 966, 967}) EXPECT_EQ(s.store()[c].Count, 0);
    EXPECT_EQ(s.store()[888].value(1), 0.0);
    EXPECT_TRUE(s.store()[888].stamp(5).empty());
    EXPECT_EQ(s.frame().FrameCount, 0);
    EXPECT_TRUE(s.journal().entries.empty());
    EXPECT_EQ(s.store()[966].TextA, "2d 03:04:05");
    EXPECT_EQ(s.store()[967].TextB, "1d 00:00:00");
    EXPECT_EQ(s.log().size(), 7u);
    // The first frame of the next run is number 1 again, and is stamped with the old time.
    s.handleFrame(rebootCount(1));
    EXPECT_EQ(s.store()[895].stamp(1).view(), "2017-06-26 16:24:00");
    EXPECT_EQ(s.log().summaryLine(7).substr(0, 4), "1   ");
    EXPECT_EQ(s.log().summaryLine(6).substr(0, 4), "7   ");
}

// ---------------------------------------------------------------- observers

struct Observer : SessionHooks {
    std::vector<std::string> frames;  // "<number> <stamp> <application>/<message> <bytes>"
    std::vector<SampleEvent> samples;
    std::vector<std::string> texts;  // kept apart: the event's view lives only during the call
    bool wantsEverything = false;
    PerFrameCalls perFrameCalls() const override { return {true, true}; }
    void frameHandled(const FrameEvent& e) override
    {
        frames.push_back(std::to_string(e.number) + " " + std::string(e.stamp) + " " + std::to_string(e.application) +
                         "/" + std::to_string(e.message) + " counter " + std::to_string(e.counter) + ", " +
                         std::to_string(e.bytes.size()) + " bytes");
    }
    bool sampleDecoded(const SampleEvent& e) override
    {
        samples.push_back(e);
        samples.back().stamp = {};
        samples.back().text = {};
        texts.emplace_back(e.text);
        return wantsEverything;
    }
};

TEST(Observers, LearnOfEveryDataFrameWithItsNumberStampAndBytes)
{
    Session s;
    Observer o;
    s.setHooks(&o);
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    s.handleFrame(rebootCount(3));
    s.handleFrame(Bytes{0, 1});  // its IDs are the stale 5 and 204
    s.handleFrame(dataFrame(77, 9, {}, 0xC0));
    EXPECT_EQ(o.frames, (std::vector<std::string>{"1 2017-06-26 16:24:00 5/204 counter 96, 22 bytes",
                                                  "2 2017-06-26 16:24:00 5/204 counter 96, 2 bytes",
                                                  "3 2017-06-26 16:24:00 77/9 counter 192, 20 bytes"}));
    s.setHooks(nullptr);
}

// A short timestamp frame is told as it came: FrameTimestamp fills up with what the frame
// before it left, and only the frame itself says that it carried no whole time.
TEST(Observers, LearnOfEveryTimestampFrameAsItCame)
{
    struct Stamps : SessionHooks {
        std::vector<std::string> seen;
        PerFrameCalls perFrameCalls() const override { return {false, false, true}; }
        void timestampHandled(std::span<const std::uint8_t> f) override { seen.emplace_back(f.begin(), f.end()); }
    };
    Session s;
    Stamps o;
    s.setHooks(&o);
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    s.handleFrame(timestampFrame("2017-06-27"));
    s.handleFrame(rebootCount(3));
    EXPECT_EQ(s.frame().FrameTimestamp.view(), "2017-06-27 16:24:00");
    EXPECT_EQ(o.seen, (std::vector<std::string>{"\t2017-06-26 16:24:00", "\t2017-06-27"}));
    s.setHooks(nullptr);
}

TEST(Observers, LearnOfEveryValueInRecordingOrder)
{
    Session s;
    Observer o;
    s.setHooks(&o);
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    s.handleFrame(dataFrame(85, 170, {0x10, 0x27, 0x20, 0x4E, 0x19, 0}));
    s.handleFrame(dataFrame(38, 64, {5, 4, 3, 2}));
    ASSERT_EQ(o.samples.size(), 4u);
    const int channels[] = {400, 401, 402, 966};
    const double values[] = {10000, 20000, 25, 0};
    for (std::size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(o.samples[i].channel, channels[i]);
        EXPECT_EQ(o.samples[i].value, values[i]);
        EXPECT_EQ(o.samples[i].frame, i < 3 ? 1 : 2);
        EXPECT_TRUE(o.samples[i].stored);
        EXPECT_EQ(o.samples[i].isText, i == 3);
    }
    EXPECT_EQ(o.texts.back(), "2d 03:04:05");
    s.setHooks(nullptr);
}

// Past a full channel the store takes nothing, and with the default answer the frame's
// decoding ends there. An observer that asks for everything gets every row of the frame,
// and still the store and the CSV journal take nothing more.
TEST(Observers, AFullChannelEndsWhatTheStoreTakesNotWhatAnObserverGets)
{
    for (const bool everything : {false, true}) {
        SCOPED_TRACE(everything ? "observer asks for everything" : "default answer");
        Session s;
        for (int i = 0; i < kMaxSamples; ++i) s.handleFrame(dataFrame(41, 81, {1, 2, 0}));
        Observer o;
        o.wantsEverything = everything;
        s.setHooks(&o);
        s.handleFrame(dataFrame(41, 81, {9, 8, 0}));
        ASSERT_EQ(o.samples.size(), everything ? 11u : 1u);
        for (std::size_t i = 0; i < o.samples.size(); ++i) {
            EXPECT_EQ(o.samples[i].channel, 100 + static_cast<int>(i));
            EXPECT_FALSE(o.samples[i].stored);
            EXPECT_EQ(o.samples[i].frame, kMaxSamples + 1);
        }
        EXPECT_EQ(o.samples[0].value, 9);
        if (everything) {
            EXPECT_EQ(o.samples[1].value, 8);
        }
        for (int c = 100; c <= 110; ++c) EXPECT_EQ(s.store()[c].Count, kMaxSamples);
        EXPECT_EQ(s.journal().entries.size(), 9u * kMaxSamples);
        s.setHooks(nullptr);
    }
}

// ---------------------------------------------------------------- live runs

// Frames handed on one by one after a live run began give what the same frames read from a
// file give; the capture being recorded is the current file, and no report replaces it.
TEST(LiveRun, FramesOneByOneAsFromAFile)
{
    TempDir dir;
    const std::vector<Bytes> frames = {
        timestampFrame("2017-06-26 16:24:00"), obcStatus(0x1234), dataFrame(38, 64, {5, 4, 3, 2}),
        timestampFrame("2017-06-26 16:24:03"), pressure(700),     dataFrame(5, 176, {'7', '3', 0})};
    Bytes wire;
    for (const Bytes& f : frames) appendKissFrame(wire, f);
    Session fromFile{"C"};
    fromFile.openFiles({dir.write("file.kss", wire)});

    const std::string recording = dir.write("live.kss", wire);
    Session live{"C"};
    live.beginLiveRun(recording);
    EXPECT_EQ(live.CurrentFile(), recording);
    EXPECT_TRUE(live.List3().empty());
    EXPECT_EQ(live.StatusText(), recording);
    for (const Bytes& f : frames) live.handleFrame(f);
    live.Option1_Click(888);

    EXPECT_EQ(live.frame().FrameCount, 4);
    for (int c : {888, 966, 400}) {
        EXPECT_EQ(live.store()[c].Count, fromFile.store()[c].Count) << c;
        EXPECT_EQ(live.store()[c].value(1), fromFile.store()[c].value(1)) << c;
        EXPECT_EQ(live.store()[c].stamp(1), fromFile.store()[c].stamp(1)) << c;
    }
    EXPECT_EQ(live.AmradText(), "73");
    EXPECT_EQ(buildCsvExport(live.frame().FrameCount, live.journal()),
              buildCsvExport(fromFile.frame().FrameCount, fromFile.journal()));
    EXPECT_EQ(live.view().Text1, fromFile.view().Text1);

    live.WriteCSVFile();
    EXPECT_EQ(live.StatusText(), (dir.path() / "live.csv").string() + " has been written");
    EXPECT_EQ(readFile(recording), std::string(wire.begin(), wire.end())) << "the recording is never changed";
}

TEST(LiveRun, BeginsAFreshRun)
{
    TempDir dir;
    Session s;
    s.openFiles({dir.write("a.kss", capture({rebootCount(1), rebootCount(2)}))});
    ASSERT_EQ(s.store()[895].Count, 2);
    s.beginLiveRun((dir.path() / "live.kss").string());
    EXPECT_EQ(s.store()[895].Count, 0);
    EXPECT_EQ(s.frame().FrameCount, 0);
    EXPECT_EQ(s.summary().filesTried, 0);
    s.handleFrame(rebootCount(3));
    EXPECT_EQ(s.frame().FrameCount, 1);
    EXPECT_EQ(s.summary().perMessage.size(), 1u);
}

// ---------------------------------------------------------------- summary

TEST(Summary, CountsAsTheFramesPassWithoutTheLog)
{
    TempDir dir;
    Session s;
    s.setLogEnabled(false);
    const std::string a = dir.write("a.kss", capture({timestampFrame("2017-06-26 16:24:00"), rebootCount(1),
                                                      obcStatus(5), rebootCount(2), dataFrame(5, 2, {1})}));
    const std::string b = dir.write("b.kss", capture({dataFrame(5, 176, {'h', 'i', 0}), Bytes{0}}));
    s.openFiles({b, (dir.path() / "missing.kss").string(), a});
    EXPECT_EQ(s.log().size(), 0u);

    const RunSummary run = s.summary();
    EXPECT_EQ(run.filesTried, 3);
    EXPECT_EQ(run.filesRead, 2);
    EXPECT_EQ(run.dataFrames, 6);
    // The one-byte frame counts under the IDs its stale bytes show: 5/176 again.
    struct Expected {
        int application, message;
        const char* decoder;
        std::int64_t frames;
    };
    const Expected expected[] = {
        {5, 1, "DecodeObcStatus", 1},
        {5, 2, "", 1},
        {5, 176, "DecodeAmradMessage", 2},
        {5, 204, "DecodeObcRebootCount", 2},
    };
    ASSERT_EQ(run.perMessage.size(), std::size(expected));
    for (std::size_t i = 0; i < std::size(expected); ++i) {
        EXPECT_EQ(run.perMessage[i].application, expected[i].application);
        EXPECT_EQ(run.perMessage[i].message, expected[i].message);
        EXPECT_EQ(run.perMessage[i].decoder, expected[i].decoder);
        EXPECT_EQ(run.perMessage[i].frames, expected[i].frames);
    }
    // 886-894 once each, 895 twice.
    EXPECT_EQ(run.channelsWithSamples, 10);
    EXPECT_EQ(run.samples, 9 + 2);

    s.openFiles({a});
    EXPECT_EQ(s.summary().filesTried, 1);
    EXPECT_EQ(s.summary().dataFrames, 4);
    EXPECT_EQ(s.summary().perMessage.size(), 3u) << "a new run counts afresh";
}

}  // namespace
