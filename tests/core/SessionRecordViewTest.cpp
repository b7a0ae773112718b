// The record view and the chart data, driven through the session's commands with real frames.

#include <gtest/gtest.h>

#include "Session.h"
#include "TestFrames.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

struct ShownCounter : SessionHooks {
    int shown = 0;
    void recordShown() override { ++shown; }
};

class RecordView : public ::testing::Test {
protected:
    Session s{"C"};
    void frames(const Bytes& frame, int count = 1)
    {
        for (int i = 0; i < count; ++i) s.handleFrame(frame);
    }
    // count reboot-count frames carrying first, first + 1, ...
    void rebootCounts(int count, std::uint16_t first = 1)
    {
        for (int i = 0; i < count; ++i) s.handleFrame(rebootCount(static_cast<std::uint16_t>(first + i)));
    }
};

TEST_F(RecordView, SelectingTitlesTheChartAndSetsTheRange)
{
    rebootCounts(5);
    frames(dataFrame(38, 26, {0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), 2);
    s.Option1_Click(895);
    EXPECT_EQ(s.view().CurrentChannel, 895);
    EXPECT_EQ(s.view().FrameTitle, "Reboot Counts");
    EXPECT_EQ(s.view().scroller.max, 5);
    EXPECT_EQ(s.view().Text2, "#1 / 5");
    s.Option1_Click(959);
    EXPECT_EQ(s.view().FrameTitle, "TX Supply Curr (mA)");
    EXPECT_EQ(s.view().scroller.max, 2);
    s.Option1_Click(888);
    EXPECT_EQ(s.view().FrameTitle, "EPS Battery");  // a unit label, but an empty one
    s.Option1_Click(200);
    EXPECT_EQ(s.view().FrameTitle, "System Armed");  // no unit label at all
}

// Record 4 of channel 895 while the OBC status, power, deployment and transceiver channels
// hold nothing: each shows the zero value of its class.
TEST_F(RecordView, ShortChannelsShowTheZeroValueOfTheirClass)
{
    rebootCounts(5);
    s.Option1_Click(895);
    s.moveScroller(4);
    EXPECT_EQ(s.view().Text2, "#4 / 5");
    EXPECT_EQ(s.view().Text1[895], "4");
    EXPECT_EQ(s.view().Text1[888], "0");
    EXPECT_EQ(s.view().Text1[100], "0");
    EXPECT_EQ(s.view().Text1[200], "False");
    EXPECT_EQ(s.view().Text1[959], "0.00");
    EXPECT_EQ(s.view().Text1[887], "0d 00:00:00");
    EXPECT_EQ(s.view().Text1[892], "1970-01-01");
}

TEST_F(RecordView, SelectingAShorterChannelClampsThePosition)
{
    rebootCounts(5);
    frames(pressure(7), 2);
    s.Option1_Click(895);
    s.moveScroller(5);
    s.Option1_Click(400);
    EXPECT_EQ(s.view().scroller.value, 2);
    EXPECT_EQ(s.view().Text2, "#2 / 2");
    EXPECT_EQ(s.view().Text1[895], "2");
}

TEST_F(RecordView, EmptyChannelSpansZeroToOne)
{
    ShownCounter hooks;
    s.setHooks(&hooks);
    rebootCounts(3);
    s.Option1_Click(400);
    EXPECT_EQ(s.view().Text2, "#1 / 0");
    EXPECT_EQ(s.view().scroller.lowest(), 0);
    EXPECT_EQ(s.view().scroller.highest(), 1);
    EXPECT_EQ(s.view().Text1[895], "1");
    // At 1 the position lies above the maximum: the change handler stops, nothing is shown.
    const int shown = hooks.shown;
    s.moveScroller(1);
    EXPECT_EQ(hooks.shown, shown);
    EXPECT_EQ(s.view().Text2, "#1 / 0");
    // Record 0: the counter says so, the boxes keep their texts.
    s.moveScroller(0);
    EXPECT_EQ(s.view().Text2, "#0 / 0");
    EXPECT_EQ(s.view().Text1[895], "1");
    s.setHooks(nullptr);
}

TEST_F(RecordView, RecordZeroKeepsTheReceiveTime)
{
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    frames(obcStatus(1), 3);
    s.Option1_Click(888);
    ASSERT_EQ(s.view().Label1, "2017-06-26 16:24:00");
    // A new run empties 888 while it stays selected; the scroller reaches 0 on the second move.
    s.beginOpenCommand();
    s.moveScroller(0);
    s.moveScroller(0);
    EXPECT_EQ(s.view().Text2, "#0 / 0");
    EXPECT_EQ(s.view().Label1, "2017-06-26 16:24:00");
}

TEST_F(RecordView, ReceiveTimeIsTheCurrentChannelsStamp)
{
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    frames(obcStatus(1));
    s.handleFrame(timestampFrame("2017-06-26 16:25:00"));
    rebootCounts(1);
    s.Option1_Click(895);
    EXPECT_EQ(s.view().Label1, "2017-06-26 16:25:00");
    s.Option1_Click(888);
    EXPECT_EQ(s.view().Label1, "2017-06-26 16:24:00");
}

// Up to 40 rows every row is labelled; beyond, one label every round-half-even(rows / 40).
TEST_F(RecordView, ChartRowsAndLabelSpacing)
{
    const std::pair<int, int> spacing[] = {{40, 0}, {41, 1}, {59, 1}, {60, 2}, {100, 2}, {101, 3}, {1000, 25}};
    for (const auto& [rows, step] : spacing) {
        s.beginOpenCommand();
        frames(pressure(1), rows);
        const ChartData chart = s.DrawChart(400);
        EXPECT_EQ(chart.values.size(), static_cast<std::size_t>(rows));
        EXPECT_EQ(chart.labels.size(), static_cast<std::size_t>(rows));
        EXPECT_EQ(chart.autoScale, step == 0) << rows;
        if (step) {
            EXPECT_EQ(chart.spacing, step) << rows;
        }
    }
    EXPECT_TRUE(s.DrawChart(403).values.empty());
    EXPECT_TRUE(s.DrawChart(-1).values.empty());
}

// Each row as the chart shows it: the time of day under it, and on hovering the whole time
// and the value as its value box would show it.
TEST_F(RecordView, ChartRowsCarryTheirTimesAndValueTexts)
{
    s.handleFrame(timestampFrame("2017-06-26 16:24:07"));
    frames(pressure(10000));
    frames(dataFrame(38, 26, {0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));  // 959: 100 * 0.0897
    frames(pressure(2));
    const ChartData pressureChart = s.DrawChart(400);
    EXPECT_EQ(pressureChart.values, (std::vector<double>{10000, 2}));
    EXPECT_EQ(pressureChart.labels, (std::vector<std::string>{"16:24:07", "16:24:07"}));
    EXPECT_EQ(pressureChart.stamps.front(), "2017-06-26 16:24:07");
    EXPECT_EQ(pressureChart.valueTexts, (std::vector<std::string>{"10000", "2"}));
    EXPECT_EQ(s.DrawChart(959).valueTexts, std::vector<std::string>{"8.97"});
    EXPECT_EQ(s.DrawChart(200).valueTexts.size(), 0u);
}

}  // namespace
