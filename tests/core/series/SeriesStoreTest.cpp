/*
 * Tests SeriesStore: samples added after beginFrame or beginFrameAt carry that frame's number and
 * parsed time. The cursor from samples() yields them in recording order and marks the first of
 * each frame. Counters cover samples, frames and single channels, and channelSeries gathers timed
 * values and texts for several channels at once. Row, shown and allRows turn samples into
 * comparable values, so whole runs can be checked with one EXPECT_EQ. Other cases cover clear,
 * out-of-range channels, time span, non-finite values and a 200,000-frame run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

#include "SmallRun.h"
#include "series/SeriesStore.h"

using namespace corvane;
using corvane::testing::fillSmallRun;

namespace {

// A sample as a test writes it down.
struct Row {
    std::int64_t frame;
    // nullopt when the frame's stamp gave no time, or when the sample came before any frame.
    std::optional<UtcSeconds> time;
    int channel;
    std::string value;  // the number in %g, or "text:" and the text
    bool operator==(const Row&) const = default;
};

// Lets gtest print rows when an EXPECT_EQ on Row or on vectors of Row fails.
std::ostream& operator<<(std::ostream& o, const Row& r)
{
    return o << "{" << r.frame << ", " << (r.time ? std::to_string(*r.time) : "none") << ", " << r.channel << ", "
             << r.value << "}";
}

std::string shown(const SeriesSample& s)
{
    if (s.isText) return "text:" + std::string(s.text);
    char buf[64];
    // %.17g gives enough digits to tell any two doubles apart and drops trailing zeros, so 7.5
    // shows as "7.5" and 0.1f as "0.10000000149011612".
    std::snprintf(buf, sizeof buf, "%.17g", s.value);
    return buf;
}

std::vector<Row> allRows(const SeriesStore& store)
{
    std::vector<Row> rows;
    auto cursor = store.samples();
    SeriesSample s;
    while (cursor.next(s)) rows.push_back({s.frame, s.time, s.channel, shown(s)});
    // Once next has returned false, the cursor must report done.
    EXPECT_TRUE(cursor.done());
    return rows;
}

// 2017-06-26 16:00:09 and 16:00:19 UTC (date -u -d ... +%s).
constexpr UtcSeconds kT0 = 1498492809;
constexpr UtcSeconds kT1 = 1498492819;

TEST(SeriesStore, KeepsSamplesInFrameAndRecordingOrder)
{
    SeriesStore s;
    fillSmallRun(s);
    const std::vector<Row> expected = {
        {1, kT0, 888, "7.5"},
        {1, kT0, 889, "-12"},
        {3, std::nullopt, 966, "text:0d 01:02:03"},
        {3, std::nullopt, 959, "0.10000000149011612"},
        {4, kT1, 888, "7.25"},
        {4, kT1, 966, "text:0d 01:02:13"},
    };
    EXPECT_EQ(allRows(s), expected);
    // frameCount counts only frames holding samples, so frame 2 is not counted. sampleCount gives
    // 0 for an unused channel and for numbers outside 0 to 967.
    EXPECT_EQ(s.sampleCount(), 6);
    EXPECT_EQ(s.frameCount(), 3);  // frame 2 recorded nothing
    EXPECT_EQ(s.sampleCount(888), 2);
    EXPECT_EQ(s.sampleCount(966), 2);
    EXPECT_EQ(s.sampleCount(890), 0);
    EXPECT_EQ(s.sampleCount(-1), 0);
    EXPECT_EQ(s.sampleCount(968), 0);
}

TEST(SeriesStore, MarksTheFirstSampleOfEachFrame)
{
    SeriesStore s;
    fillSmallRun(s);
    std::vector<bool> first;
    auto cursor = s.samples();
    for (SeriesSample x; cursor.next(x);) first.push_back(x.firstOfFrame);
    // Frames 1, 3 and 4 each start with a marked sample; frame 2 has none to mark.
    EXPECT_EQ(first, (std::vector<bool>{true, false, true, false, true, false}));
}

TEST(SeriesStore, ChannelsOutsideTheNumbersAreRefused)
{
    SeriesStore s;
    s.beginFrame(1, "2017-06-26 16:00:09");
    // Numbers outside 0 to 967 are refused and leave no trace: sampleCount and frameCount stay 0.
    // Channel 0 is taken even though a channel list calls it never recorded.
    EXPECT_FALSE(s.add(-1, 1));
    EXPECT_FALSE(s.add(968, 1));
    EXPECT_FALSE(s.addText(32768 + 966, "x"));
    EXPECT_EQ(s.sampleCount(), 0);
    EXPECT_EQ(s.frameCount(), 0);
    EXPECT_TRUE(s.add(0, 1));
    EXPECT_TRUE(s.addText(967, "x"));
    EXPECT_EQ(allRows(s), (std::vector<Row>{{1, kT0, 0, "1"}, {1, kT0, 967, "text:x"}}));
}

TEST(SeriesStore, SamplesBeforeAnyFrameBelongToFrameZeroWithoutTime)
{
    SeriesStore s;
    // With no beginFrame yet, the sample goes to frame 0 and has no time.
    s.add(400, 3);
    EXPECT_EQ(allRows(s), (std::vector<Row>{{0, std::nullopt, 400, "3"}}));
}

TEST(SeriesStore, ClearStartsANewRun)
{
    SeriesStore s;
    fillSmallRun(s);
    s.clear();
    EXPECT_EQ(s.sampleCount(), 0);
    EXPECT_EQ(s.frameCount(), 0);
    EXPECT_EQ(s.sampleCount(888), 0);
    EXPECT_TRUE(allRows(s).empty());
    EXPECT_TRUE(s.samples().done());
    // A sample right after the reset is not taken for the last run's open frame.
    s.add(400, 1);
    s.beginFrame(1, "2017-06-26 16:00:19");
    s.addText(966, "0d 01:02:13");
    EXPECT_EQ(allRows(s), (std::vector<Row>{{0, std::nullopt, 400, "1"}, {1, kT1, 966, "text:0d 01:02:13"}}));
    const int ch[] = {966};
    // channelSeries after clear finds only the new run's text.
    EXPECT_EQ(s.channelSeries(ch)[0].texts, (std::vector<std::string_view>{"0d 01:02:13"}));
}

TEST(SeriesStore, TextsAreKeptOnceAndStayReadableAsMoreArrive)
{
    SeriesStore s;
    s.beginFrame(1, "2017-06-26 16:00:09");
    s.addText(966, "0d 00:00:01");
    s.addText(967, "0d 00:00:01");
    // Enough distinct texts to make the text table grow many times over.
    for (int i = 0; i < 5000; ++i) s.addText(966, std::to_string(i) + "d 00:00:00");
    auto cursor = s.samples();
    SeriesSample a, b;
    ASSERT_TRUE(cursor.next(a));
    ASSERT_TRUE(cursor.next(b));
    EXPECT_EQ(a.text, "0d 00:00:01");
    // The same text in two channels shares one stored copy, so both views point at the same bytes.
    EXPECT_EQ(a.text.data(), b.text.data());
    SeriesSample last;
    while (cursor.next(last)) {
    }
    // The 5000 later texts grow the table, yet the cursor still reads the last one correctly.
    EXPECT_EQ(last.text, "4999d 00:00:00");
}

TEST(SeriesStore, ChannelSeriesForSeveralChannelsAtOnce)
{
    SeriesStore s;
    fillSmallRun(s);
    const int channels[] = {888, 966, 959, 890, 968, 888};
    // One result per requested entry, in request order. The repeated 888 is filled again, and 890
    // and 968 come back empty.
    const std::vector<ChannelSeries> cs = s.channelSeries(channels);
    ASSERT_EQ(cs.size(), 6u);

    EXPECT_EQ(cs[0].channel, 888);
    // Times are the frames' UTC seconds as doubles, in recording order.
    EXPECT_EQ(cs[0].times, (std::vector<double>{1498492809.0, 1498492819.0}));
    EXPECT_EQ(cs[0].values, (std::vector<double>{7.5, 7.25}));
    EXPECT_TRUE(cs[0].texts.empty());
    EXPECT_EQ(cs[0].untimed, 0);
    EXPECT_TRUE(cs[0].timeOrdered);

    // The text channel: the untimed frame's sample is left out and counted.
    EXPECT_EQ(cs[1].channel, 966);
    EXPECT_EQ(cs[1].times, (std::vector<double>{1498492819.0}));
    ASSERT_EQ(cs[1].values.size(), 1u);
    // A text channel's values hold NaN in each text's place. untimed counts the samples skipped
    // for having no time, such as frame 3's.
    EXPECT_TRUE(std::isnan(cs[1].values[0]));
    EXPECT_EQ(cs[1].texts, (std::vector<std::string_view>{"0d 01:02:13"}));
    EXPECT_EQ(cs[1].untimed, 1);

    EXPECT_TRUE(cs[2].times.empty());
    // 959's only sample is in untimed frame 3, so its series is empty with one untimed sample.
    EXPECT_EQ(cs[2].untimed, 1);
    for (std::size_t i : {3u, 4u}) {
        EXPECT_TRUE(cs[i].times.empty() && cs[i].values.empty() && cs[i].texts.empty()) << i;
        EXPECT_EQ(cs[i].untimed, 0) << i;
    }
    EXPECT_EQ(cs[4].channel, 968);
    EXPECT_EQ(cs[5].channel, 888);
    EXPECT_EQ(cs[5].times, cs[0].times);
    EXPECT_EQ(cs[5].values, cs[0].values);
}

TEST(SeriesStore, TimesThatGoBackOrJumpByYearsAreKeptAsTheyCame)
{
    SeriesStore s;
    const char* stamps[] = {"2017-06-26 16:00:09", "2106-02-07 06:28:15", "2017-06-26 16:00:19", "2017-06-26 16:00:14"};
    for (int i = 0; i < 4; ++i) {
        s.beginFrame(i + 1, stamps[i]);
        s.add(888, i);
    }
    const int ch[] = {888};
    const ChannelSeries cs = s.channelSeries(ch)[0];
    // "2106-02-07 06:28:15" parses to 4294967295, which is 2^32 - 1. The times keep their
    // recording order, and since they step back, timeOrdered is false.
    EXPECT_EQ(cs.times, (std::vector<double>{1498492809.0, 4294967295.0, 1498492819.0, 1498492814.0}));
    EXPECT_EQ(cs.values, (std::vector<double>{0, 1, 2, 3}));
    EXPECT_FALSE(cs.timeOrdered);
    const std::vector<Row> rows = allRows(s);
    ASSERT_EQ(rows.size(), 4u);
    EXPECT_EQ(rows[1].time, 4294967295);
}

TEST(SeriesStore, NanAndInfinitiesPassThrough)
{
    SeriesStore s;
    s.beginFrame(1, "2017-06-26 16:00:09");
    // 1e308 lies near the largest double and 4.94e-324 is the smallest subnormal; both must pass
    // through unchanged.
    const double specials[] = {NAN, INFINITY, -INFINITY, -0.0, 1e308, 4.9406564584124654e-324};
    for (double v : specials) s.add(400, v);
    const int ch[] = {400};
    const ChannelSeries cs = s.channelSeries(ch)[0];
    ASSERT_EQ(cs.values.size(), 6u);
    EXPECT_TRUE(std::isnan(cs.values[0]));
    EXPECT_EQ(cs.values[1], INFINITY);
    EXPECT_EQ(cs.values[2], -INFINITY);
    EXPECT_TRUE(cs.values[3] == 0 && std::signbit(cs.values[3]));
    EXPECT_EQ(cs.values[4], 1e308);
    EXPECT_EQ(cs.values[5], 4.9406564584124654e-324);
}

// 200,000 frames of the power message (channels 100 to 110, one sample each per frame), as
// a run of one message type records them: no cap, every frame's time with its samples.
TEST(SeriesStore, TwoHundredThousandFramesOfOneMessage)
{
    constexpr int kFrames = 200000;
    constexpr UtcSeconds kStart = 1498492800;  // 2017-06-26 16:00:00
    SeriesStore s;
    for (int f = 1; f <= kFrames; ++f) {
        s.beginFrameAt(f, kStart + 10 * f);
        // The value c * 100000 + f encodes channel and frame, so any sample can be checked by its
        // value alone.
        for (int c = 100; c <= 110; ++c) s.add(c, c * 100000.0 + f);
    }
    EXPECT_EQ(s.sampleCount(), 11 * kFrames);
    EXPECT_EQ(s.frameCount(), kFrames);
    for (int c = 100; c <= 110; ++c) EXPECT_EQ(s.sampleCount(c), kFrames) << c;

    // Sample 1,234,567 (from 0) is the fifth of frame 112,234: 1,234,567 = 11 x 112,233 + 4.
    auto cursor = s.samples();
    SeriesSample x;
    std::int64_t n = 0, firsts = 0;
    Row picked{}, last{};
    while (cursor.next(x)) {
        // Adding the bool counts the frames, one mark each.
        firsts += x.firstOfFrame;
        if (n == 1234567) picked = {x.frame, x.time, x.channel, shown(x)};
        last = {x.frame, x.time, x.channel, shown(x)};
        ++n;
    }
    EXPECT_EQ(n, 2200000);
    EXPECT_EQ(firsts, kFrames);
    // Sample 1234567 is the fifth of frame 112234, so channel 104, value 10400000 + 112234 =
    // 10512234, time kStart + 10 * 112234.
    EXPECT_EQ(picked, (Row{112234, kStart + 1122340, 104, "10512234"}));
    EXPECT_EQ(last, (Row{200000, kStart + 2000000, 110, "11200000"}));

    const int ch[] = {110, 100};
    const std::vector<ChannelSeries> cs = s.channelSeries(ch);
    ASSERT_EQ(cs[0].times.size(), 200000u);
    ASSERT_EQ(cs[1].values.size(), 200000u);
    // Channel 110: first time kStart + 10, last kStart + 2000000. Index 99999 is frame 100000, so
    // 11000000 + 100000 for 110 and 10100000 for 100.
    EXPECT_EQ(cs[0].times.front(), 1498492810.0);
    EXPECT_EQ(cs[0].times.back(), 1500492800.0);
    EXPECT_EQ(cs[0].values[99999], 11100000.0);
    EXPECT_EQ(cs[1].values[99999], 10100000.0);
    EXPECT_TRUE(cs[0].timeOrdered);
}

}  // namespace

// The run's span: the earliest and latest frame times, frames without a time or without a
// sample left out, times that went back included.
TEST(SeriesStore, TimeSpanOfTheRun)
{
    SeriesStore s;
    EXPECT_EQ(s.timeSpan(), std::nullopt);
    s.beginFrameAt(1, std::nullopt);
    s.add(888, 1);
    // Frames with samples but no time give no span.
    EXPECT_EQ(s.timeSpan(), std::nullopt);
    s.beginFrameAt(2, 1498492900);
    s.add(888, 1);
    s.beginFrameAt(3, 1498492800);  // back in time
    s.addText(966, "0d 00:00:01");
    s.beginFrameAt(4, 1498493000);
    s.add(888, 1);
    s.beginFrameAt(5, 1498499999);  // a frame without samples is not kept
    // Frame 3's earlier time sets the lower end. Frame 5, later but without samples, does not set
    // the upper end.
    EXPECT_EQ(s.timeSpan(), std::make_pair(UtcSeconds{1498492800}, UtcSeconds{1498493000}));
}
