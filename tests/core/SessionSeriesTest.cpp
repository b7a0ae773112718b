// The run's time series as the session keeps it: every value the decoders produce, also past
// a full channel, while everything the session showed and wrote before stays as it was.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Session.h"
#include "TestFrames.h"
#include "reports/Csv.h"
#include "reports/Tlm.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

// 2017-06-26 16:00:09 UTC is 1498492809 seconds after 1970 (Python's calendar.timegm agrees).
constexpr UtcSeconds k160000 = 1498492800;
constexpr UtcSeconds k163000 = k160000 + 30 * 60;

Bytes pressureFrame(std::uint8_t lo, std::uint8_t hi, std::uint8_t lo2, std::uint8_t hi2, std::uint8_t t)
{
    return dataFrame(85, 170, {lo, hi, lo2, hi2, t, 0});
}

// Pressure frames fill channels 400 to 402 after 1000 frames; the 1001st is refused by the
// store at its first row. The first frame comes before any timestamp, the last after a
// timestamp that is no time.
std::vector<Bytes> fullChannelRun()
{
    std::vector<Bytes> frames;
    frames.push_back(pressure(0x0102));  // frame 1, untimed: 400 = 258, 401 = 0, 402 = 0
    frames.push_back(timestampFrame("2017-06-26 16:00:00"));
    for (int i = 2; i <= 1000; ++i) frames.push_back(pressure(static_cast<std::uint16_t>(i)));
    frames.push_back(timestampFrame("2017-06-26 16:30:00"));
    frames.push_back(pressureFrame(0x10, 0x27, 0x20, 0x4E, 0x19));  // 1001: 10000, 20000, 25
    frames.push_back(dataFrame(38, 64, {5, 4, 3, 2}));              // 1002: 966 "2d 03:04:05"
    frames.push_back(obcStatus(0x1234));                            // 1003: 886 to 894, 888 = 4660
    frames.push_back(timestampFrame("2017-02-30 00:00:00"));
    frames.push_back(rebootCount(0x0BB8));               // 1004: 895 = 3000, no time
    frames.push_back(Bytes{0});                          // 1005: a one-byte frame decodes the stale 5/204 again
    frames.push_back(dataFrame(5, 176, {'7', '3', 0}));  // 1006: the free text, no sample
    return frames;
}

struct Row {
    std::int64_t frame;
    std::optional<UtcSeconds> time;
    int channel;
    double value;
    std::string text;
    bool operator==(const Row&) const = default;
};

std::vector<Row> rowsOf(const SeriesStore& series)
{
    std::vector<Row> rows;
    SeriesStore::Cursor cursor = series.samples();
    SeriesSample s;
    while (cursor.next(s)) rows.push_back({s.frame, s.time, s.channel, s.value, std::string(s.text)});
    return rows;
}

Session& run(Session& s, const std::vector<Bytes>& frames, bool series)
{
    s.setSeriesEnabled(series);
    s.beginLiveRun("/nonexistent/live.kss");
    for (const Bytes& f : frames) s.handleFrame(f);
    return s;
}

TEST(SessionSeries, HoldsEveryValuePastAFullChannel)
{
    Session s{"C"};
    run(s, fullChannelRun(), true);
    const SeriesStore& series = s.series();
    // 1000 frames of three, then three, one text, nine, one, and one more of the stale 5/204.
    EXPECT_EQ(series.sampleCount(), 3000 + 3 + 1 + 9 + 1 + 1);
    EXPECT_EQ(series.frameCount(), 1005);  // the free-text frame has no sample
    EXPECT_EQ(series.sampleCount(400), 1001);
    EXPECT_EQ(s.store()[400].Count, 1000);

    const std::vector<Row> rows = rowsOf(series);
    EXPECT_EQ(rows[0], (Row{1, std::nullopt, 400, 258, ""}));
    EXPECT_EQ(rows[3], (Row{2, k160000, 400, 2, ""}));
    EXPECT_EQ(rows[2999], (Row{1000, k160000, 402, 0, ""}));
    const std::vector<Row> pastTheFullChannel(rows.begin() + 3000, rows.begin() + 3004);
    EXPECT_EQ(pastTheFullChannel, (std::vector<Row>{{1001, k163000, 400, 10000, ""},
                                                    {1001, k163000, 401, 20000, ""},
                                                    {1001, k163000, 402, 25, ""},
                                                    {1002, k163000, 966, 0, "2d 03:04:05"}}));
    EXPECT_EQ(rows[3004 + 2], (Row{1003, k163000, 888, 4660, ""}));
    EXPECT_EQ(rows[rows.size() - 2], (Row{1004, std::nullopt, 895, 3000, ""}));
    EXPECT_EQ(rows.back(), (Row{1005, std::nullopt, 895, 3000, ""}));
}

// The store, the journal, the record view, the chart, the reports, the log, the summary and
// the message line of a run with the series and of the same run without it.
TEST(SessionSeries, LeavesEverythingElseAsItWas)
{
    Session with{"C"}, without{"C"};
    run(with, fullChannelRun(), true);
    run(without, fullChannelRun(), false);
    ASSERT_GT(with.series().sampleCount(), 0);
    ASSERT_EQ(without.series().sampleCount(), 0);

    for (int c = 0; c < kChannelCount; ++c) {
        const ChannelRecord &a = with.store()[c], &b = without.store()[c];
        ASSERT_EQ(a.Count, b.Count) << c;
        EXPECT_EQ(std::vector<double>(a.values().begin(), a.values().end()),
                  std::vector<double>(b.values().begin(), b.values().end()))
            << c;
        for (int n = 1; n <= a.Count; ++n) ASSERT_EQ(a.stamp(n), b.stamp(n)) << c << " #" << n;
        EXPECT_EQ(a.TextA, b.TextA);
        EXPECT_EQ(a.TextB, b.TextB);
    }
    EXPECT_EQ(buildCsvExport(with.frame().FrameCount, with.journal()),
              buildCsvExport(without.frame().FrameCount, without.journal()));
    for (Session* s : {&with, &without}) {
        s->Option1_Click(400);
        s->moveScroller(1000);
    }
    EXPECT_EQ(with.view().Text1, without.view().Text1);
    EXPECT_EQ(with.view().Text2, without.view().Text2);
    EXPECT_EQ(with.view().Label1, without.view().Label1);
    EXPECT_EQ(buildTlmReport(with.view().Text1), buildTlmReport(without.view().Text1));
    for (int c : {400, 402, 888, 966}) {
        const ChartData a = with.DrawChart(c), b = without.DrawChart(c);
        EXPECT_EQ(a.values, b.values) << c;
        EXPECT_EQ(a.stamps, b.stamps) << c;
        EXPECT_EQ(a.valueTexts, b.valueTexts) << c;
        EXPECT_EQ(a.spacing, b.spacing) << c;
    }
    ASSERT_EQ(with.log().size(), without.log().size());
    for (std::size_t i = 0; i < with.log().size(); ++i)
        ASSERT_EQ(with.log().summaryLine(i), without.log().summaryLine(i));
    EXPECT_EQ(with.summary().samples, without.summary().samples);
    EXPECT_EQ(with.summary().channelsWithSamples, without.summary().channelsWithSamples);
    EXPECT_EQ(with.AmradText(), "73");
    EXPECT_EQ(without.AmradText(), "73");
}

// An observer that asks for nothing more still gets the rows the series goes on for; what it
// is told about the store is the same.
TEST(SessionSeries, ObserversSeeTheSameStoreAnswers)
{
    struct Stored : SessionHooks {
        std::vector<bool> stored;
        PerFrameCalls perFrameCalls() const override { return {false, true}; }
        bool sampleDecoded(const SampleEvent& e) override
        {
            stored.push_back(e.stored);
            return false;
        }
    } o;
    Session s;
    s.setSeriesEnabled(true);
    for (int i = 0; i < kMaxSamples; ++i) s.handleFrame(pressure(1));
    s.setHooks(&o);
    s.handleFrame(pressure(2));
    EXPECT_EQ(o.stored, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(s.series().sampleCount(), 3 * (kMaxSamples + 1));
    s.setHooks(nullptr);
}

TEST(SessionSeries, OffByDefaultAndEmptiedWhenTurnedOff)
{
    Session s;
    EXPECT_FALSE(s.seriesEnabled());
    s.handleFrame(rebootCount(1));
    EXPECT_EQ(s.series().sampleCount(), 0);
    s.setSeriesEnabled(true);
    s.handleFrame(rebootCount(2));
    s.handleFrame(rebootCount(3));
    EXPECT_EQ(s.series().sampleCount(), 2);
    EXPECT_EQ(rowsOf(s.series()).front(), (Row{2, std::nullopt, 895, 2, ""}));
    s.setSeriesEnabled(false);
    EXPECT_EQ(s.series().sampleCount(), 0);
    s.handleFrame(rebootCount(4));
    EXPECT_EQ(s.series().sampleCount(), 0);
}

// Each Open run and each live run starts an empty series; live frames add to it as they come.
TEST(SessionSeries, FollowsTheRun)
{
    TempDir dir;
    Session s;
    s.setSeriesEnabled(true);
    const std::string a = dir.write("a.kss", capture({timestampFrame("2017-06-26 16:00:00"), rebootCount(1)}));
    const std::string b = dir.write("b.kss", capture({rebootCount(2), rebootCount(3)}));
    s.openFiles({a, b});
    // The timestamp carries over into the second file, and the frame numbers run on.
    EXPECT_EQ(rowsOf(s.series()),
              (std::vector<Row>{{1, k160000, 895, 1, ""}, {2, k160000, 895, 2, ""}, {3, k160000, 895, 3, ""}}));
    s.openFiles({b});
    EXPECT_EQ(rowsOf(s.series()), (std::vector<Row>{{1, k160000, 895, 2, ""}, {2, k160000, 895, 3, ""}}));

    s.beginLiveRun((dir.path() / "live.kss").string());
    EXPECT_EQ(s.series().sampleCount(), 0);
    s.handleFrame(timestampFrame("2017-06-26 16:30:00"));
    s.handleFrame(rebootCount(9));
    EXPECT_EQ(rowsOf(s.series()), (std::vector<Row>{{1, k163000, 895, 9, ""}}));
}

// ---------------------------------------------------------------- the export

const std::string kSmallExport =
    "time_utc,frame,channel,caption,unit,value,text\r\n"
    "2017-06-26T16:00:09Z,1,895,Reboot Counts,,7,\r\n"
    "2017-06-26T16:00:09Z,2,400,Pressure,,10000,\r\n"
    "2017-06-26T16:00:09Z,2,401,max Pressure,,20000,\r\n"
    "2017-06-26T16:00:09Z,2,402,Temperature,,25,\r\n"
    "2017-06-26T16:00:12Z,3,966,RX Uptime,,,2d 03:04:05\r\n";

Bytes smallCapture()
{
    return capture({timestampFrame("2017-06-26 16:00:09"), rebootCount(7), pressureFrame(0x10, 0x27, 0x20, 0x4E, 0x19),
                    timestampFrame("2017-06-26 16:00:12"), dataFrame(38, 64, {5, 4, 3, 2})});
}

TEST(SessionSeriesFile, WritesTheWholeRunOrTheChosenChannels)
{
    TempDir dir;
    Session s;
    s.setSeriesEnabled(true);
    s.openFiles({dir.write("pass.kss", smallCapture())});
    const std::string all = (dir.path() / "all.csv").string();
    s.WriteSeriesFile(all);
    EXPECT_FALSE(s.lastWriteFailed());
    EXPECT_EQ(s.StatusText(), all + " has been written");
    EXPECT_EQ(readFile(all), kSmallExport);

    const std::string some = (dir.path() / "some.csv").string();
    const int chosen[] = {966, 400};
    s.WriteSeriesFile(some, ChannelFilter::only(chosen));
    EXPECT_EQ(readFile(some),
              "time_utc,frame,channel,caption,unit,value,text\r\n"
              "2017-06-26T16:00:09Z,2,400,Pressure,,10000,\r\n"
              "2017-06-26T16:00:12Z,3,966,RX Uptime,,,2d 03:04:05\r\n");
}

// Neither a capture of the Open run nor the one a live run records, and a failed write is
// reported as such; the next good write says so again.
TEST(SessionSeriesFile, NeverReplacesACaptureOfTheRun)
{
    TempDir dir;
    const Bytes bytes = smallCapture();
    const std::string original(bytes.begin(), bytes.end());
    const std::string first = dir.write("a.kss", bytes), second = dir.write("b.csv", bytes);
    Session s;
    s.setSeriesEnabled(true);
    s.openFiles({first, second});
    s.WriteSeriesFile(first);
    EXPECT_TRUE(s.lastWriteFailed());
    EXPECT_EQ(s.StatusText(), first + " could not be written: it is a capture file");
    s.WriteSeriesFile(second);
    EXPECT_TRUE(s.lastWriteFailed());

    const std::string recording = dir.write("live.kss", bytes);
    s.beginLiveRun(recording);
    s.handleFrame(rebootCount(1));
    s.WriteSeriesFile(recording);
    EXPECT_TRUE(s.lastWriteFailed());
    EXPECT_EQ(s.StatusText(), recording + " could not be written: it is a capture file");
    for (const std::string& p : {first, second, recording}) EXPECT_EQ(readFile(p), original) << p;

    s.WriteSeriesFile((dir.path() / "fine.csv").string());
    EXPECT_FALSE(s.lastWriteFailed());
}

}  // namespace
