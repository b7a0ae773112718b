/*
 * Drives the record viewer through Session: Option1_Click picks a channel and titles the chart,
 * moveScroller and HScroll1_Change set the record position, and Text1, Text2 and Label1 show
 * values, the counter and the receive time. DrawChart turns a channel into values, time labels and
 * a label spacing. openFiles reads a selection of captures in path order, calling SessionHooks
 * before each file, after each file and on each open error.
 */
#include <gtest/gtest.h>

#include "Session.h"
#include "TestFrames.h"
#include "store/Catalogue.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

class RecordViewTest : public ::testing::Test {
protected:
    Session s{"C"};
    // Records count samples on one channel, with values value, value+1 and so on, so record(888,
    // 5) stores 1 to 5.
    void record(int channel, int count, double value = 1)
    {
        for (int i = 0; i < count; ++i) s.RecordSample(channel, value + i);
    }
};

TEST_F(RecordViewTest, SelectingTitlesTheChartAndSetsTheRange)
{
    record(888, 5);
    record(959, 2, 10);
    s.Option1_Click(888);
    EXPECT_EQ(s.view.CurrentChannel, 888);
    EXPECT_EQ(s.view.FrameTitle, "EPS Battery");
    EXPECT_EQ(s.view.scroller.max, 5);
    // The scroller maximum is the channel's sample count, and Text2 reads "#position / count",
    // starting at record 1.
    EXPECT_EQ(s.view.Text2, "#1 / 5");
    s.Option1_Click(959);
    EXPECT_EQ(s.view.FrameTitle, "TX Supply Curr (mA)");
    s.Option1_Click(200);
    EXPECT_EQ(s.view.FrameTitle, "System Armed");
}

TEST_F(RecordViewTest, ShortChannelsShowTheZeroValueOfTheirClass)
{
    record(888, 5);
    s.Option1_Click(888);
    s.moveScroller(4);
    EXPECT_EQ(s.view.Text2, "#4 / 5");
    // Position 4 shows 888's fourth value, 4. Channels with no fourth record show the zero value
    // of their class instead: "0", "False", "0.00", a zero uptime, or the epoch date.
    EXPECT_EQ(s.view.Text1[888], "4");
    EXPECT_EQ(s.view.Text1[100], "0");
    EXPECT_EQ(s.view.Text1[200], "False");
    EXPECT_EQ(s.view.Text1[959], "0.00");
    EXPECT_EQ(s.view.Text1[887], "0d 00:00:00");
    EXPECT_EQ(s.view.Text1[892], "1970-01-01");
}

TEST_F(RecordViewTest, SelectingAShorterChannelClampsThePosition)
{
    record(888, 5);
    record(889, 2);
    s.Option1_Click(888);
    s.moveScroller(5);
    s.Option1_Click(889);
    // The position 5 from channel 888 is clamped to the 2 records of channel 889.
    EXPECT_EQ(s.view.scroller.value, 2);
    EXPECT_EQ(s.view.Text2, "#2 / 2");
}

TEST_F(RecordViewTest, EmptyChannelSpansZeroToOne)
{
    record(888, 3);
    s.Option1_Click(400);
    // For an empty channel the counter shows #1 / 0, while the scroller spans 0 to 1, so record 1
    // of other channels, such as 888's first value 1, stays visible.
    EXPECT_EQ(s.view.Text2, "#1 / 0");
    EXPECT_EQ(s.view.scroller.lowest(), 0);
    EXPECT_EQ(s.view.scroller.highest(), 1);
    EXPECT_EQ(s.view.Text1[888], "1");
    // The change handler stops: the position lies above the maximum.
    s.view.Text2 = "untouched";
    s.HScroll1_Change();
    EXPECT_EQ(s.view.Text2, "untouched");
    // Record 0: counter says so, the boxes and the receive time keep their texts.
    s.view.Label1 = "kept";
    s.moveScroller(0);
    // Position 0 updates only the counter; Text1 and Label1 keep what they had.
    EXPECT_EQ(s.view.Text2, "#0 / 0");
    EXPECT_EQ(s.view.Text1[888], "1");
    EXPECT_EQ(s.view.Label1, "kept");
}

TEST_F(RecordViewTest, ReceiveTimeIsTheCurrentChannelsStamp)
{
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    record(888, 1);
    s.handleFrame(timestampFrame("2017-06-26 16:25:00"));
    record(889, 1);
    s.Option1_Click(889);
    // Label1 shows the stamp that was current when the selected channel recorded, not the latest
    // stamp.
    EXPECT_EQ(s.view.Label1, "2017-06-26 16:25:00");
    s.Option1_Click(888);
    EXPECT_EQ(s.view.Label1, "2017-06-26 16:24:00");
}

TEST_F(RecordViewTest, ChartRowsLabelsAndSpacing)
{
    // Pairs are (rows, expected spacing), where 0 means autoscale: up to 40 rows autoscale, 41 to
    // 59 give 1, 60 to 100 give 2, 101 gives 3 and 1000 give 25.
    const std::pair<int, int> spacing[] = {{40, 0}, {41, 1}, {59, 1}, {60, 2}, {100, 2}, {101, 3}, {1000, 25}};
    for (const auto& [rows, step] : spacing) {
        s.ResetSession();
        record(400, rows);
        const ChartData chart = s.DrawChart(400);
        EXPECT_EQ(chart.values.size(), static_cast<std::size_t>(rows));
        EXPECT_EQ(chart.autoScale, step == 0) << rows;
        if (step) {
            EXPECT_EQ(chart.spacing, step) << rows;
        }
    }
    s.ResetSession();
    s.handleFrame(timestampFrame("2017-06-26 16:24:07"));
    record(400, 1);
    // Chart labels show only the time part of the stamp.
    EXPECT_EQ(s.DrawChart(400).labels.front(), "16:24:07");
    EXPECT_TRUE(s.DrawChart(401).values.empty());
}

// Logs each hook call in order. yieldToEvents always returns true, and openError logs only the
// file name after the last '/' along with the code.
struct Recorder : SessionHooks {
    std::vector<std::string> events;
    bool yieldToEvents() override
    {
        events.push_back("yield");
        return true;
    }
    void openError(const std::string& path, int code, const std::string&) override
    {
        events.push_back("error " + path.substr(path.rfind('/') + 1) + " " + std::to_string(code));
    }
    void drawChart(int channel) override { events.push_back("chart " + std::to_string(channel)); }
};

TEST(OpenRun, ReadsSortedSelectsBatteryAfterEachFileAndGoesOnAfterErrors)
{
    TempDir dir;
    Session s{"C"};
    Recorder hooks;
    s.setHooks(&hooks);
    const std::string b = dir.write("b.kss", capture({timestampFrame("2017-06-26 16:24:01"), dataFrame(5, 1, {1, 0, 0, 0, 0, 0x22, 0})}));
    const std::string a = dir.write("a.kss", capture({timestampFrame("2017-06-26 16:24:00"), dataFrame(5, 1, {1, 0, 0, 0, 0, 0x11, 0})}));
    const std::string gone = (dir.path() / "c.kss").string();
    s.openFiles({b, gone, a});
    // The selection is sorted by path, so a.kss is read before b.kss, and the missing c.kss comes
    // last. It still becomes CurrentFile and the status text.
    EXPECT_EQ(s.List3, (std::vector<std::string>{a, b, gone}));
    EXPECT_EQ(s.CurrentFile, gone);  // the last entry, although it could not be read
    EXPECT_EQ(s.StatusText, gone);
    EXPECT_EQ(hooks.events, (std::vector<std::string>{"yield", "chart 888", "yield", "chart 888", "yield",
                                                      "error c.kss " + std::to_string(ENOENT)}));
    EXPECT_EQ(s.store[888].Count, 2);
    EXPECT_EQ(s.store[888].value(1), 0x11);  // a.kss first
    // After the run, box 888 shows the first record, 0x11, in decimal.
    EXPECT_EQ(s.view.Text1[888], "17");
}

TEST(OpenRun, ReadingAgainGivesTheSameStoreAndLogsTwice)
{
    TempDir dir;
    Session s{"C"};
    const std::string a = dir.write("a.kss", capture({dataFrame(5, 1, {1, 0, 0, 0, 0, 0x11, 0})}));
    s.openFiles({a});
    s.moveScroller(1);
    const std::string first = s.view.Text1[888];
    s.beginOpenCommand();
    // beginOpenCommand clears the value boxes before any dialog.
    EXPECT_EQ(s.view.Text1[888], "");
    s.readSelection();  // a cancelled dialog reads the previous selection again
    EXPECT_EQ(s.view.Text1[888], first);
    EXPECT_EQ(s.store[888].Count, 1);
    // Reading again rebuilds the store to the same single record, but the log is not cleared, so
    // it now holds two entries.
    EXPECT_EQ(s.log.size(), 2u);
}

}  // namespace
