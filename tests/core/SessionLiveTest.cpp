// A live run through the session's door: what the capture being recorded holds already, the
// record view following the newest record as frames come, and the end of the run, against
// the same frames read from a file.

#include <gtest/gtest.h>

#include <cerrno>

#include "Session.h"
#include "TestFrames.h"
#include "reports/Csv.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

struct Recorded : SessionHooks {
    int shown = 0;
    std::vector<std::pair<std::string, int>> openErrors;
    void recordShown() override { ++shown; }
    void openError(const std::string& path, int code, const std::string&) override
    {
        openErrors.emplace_back(path, code);
    }
};

// ---------------------------------------------------------------- following the newest record

// Channel 895 selected, reboot-count frames carrying 1, 2, 3... so that record n shows "n".
// Each step: frames that came (then the view is shown again, as the window does), or a move
// of the scroller by the user; then what the counter and the channel's box show.
struct Step {
    const char* what;
    int frames;  // live frames before the view is shown again
    int userMovesTo;
    const char* counter;
    const char* box;
};

TEST(LiveRecordView, FollowsTheNewestRecordWhileTheScrollerIsAtItsEnd)
{
    // clang-format off
    const Step steps[] = {
        {"three frames: at its end, it follows",       3, 0, "#3 / 3",       "3"},
        {"two more",                                    2, 0, "#5 / 5",       "5"},
        {"the user moves back to record 2",             0, 2, "#2 / 5",       "2"},
        {"three more: it stays where it was put",       3, 0, "#2 / 8",       "2"},
        {"a refresh without frames changes nothing",    0, 0, "#2 / 8",       "2"},
        {"the user moves to the end again",             0, 8, "#8 / 8",       "8"},
        {"one more: it follows again",                  1, 0, "#9 / 9",       "9"},
        {"past the channel's 1000 samples",           995, 0, "#1000 / 1000", "1000"},
    };
    // clang-format on
    Session s{"C"};
    s.beginLiveRun("");
    s.Option1_Click(895);
    ASSERT_EQ(s.view().Text2, "#1 / 0");
    std::uint16_t next = 1;
    for (const Step& step : steps) {
        for (int i = 0; i < step.frames; ++i) s.handleFrame(rebootCount(next++));
        if (step.userMovesTo > 0)
            s.moveScroller(step.userMovesTo);
        else
            s.showLiveRecord();
        EXPECT_EQ(s.view().Text2, step.counter) << step.what;
        EXPECT_EQ(s.view().Text1[895], step.box) << step.what;
    }
}

// The receive time beside the boxes is that of the record shown, the newest while following.
TEST(LiveRecordView, ReceiveTimeFollowsWithTheRecord)
{
    Session s{"C"};
    s.beginLiveRun("");
    s.Option1_Click(888);
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    s.handleFrame(obcStatus(100));
    s.showLiveRecord();
    EXPECT_EQ(s.view().Label1, "2017-06-26 16:24:00");
    s.handleFrame(timestampFrame("2017-06-26 16:24:09"));
    s.handleFrame(obcStatus(200));
    s.showLiveRecord();
    EXPECT_EQ(s.view().Text2, "#2 / 2");
    EXPECT_EQ(s.view().Label1, "2017-06-26 16:24:09");
}

// ---------------------------------------------------------------- the capture being recorded

// Three frames already in the capture, two come live: the run ends as reading all five from
// the file does, whatever record, channel or text the view shows.
TEST(LiveRun, ExistingCaptureIsReadFirstAndTheEndIsAFileRunsEnd)
{
    TempDir dir;
    const std::vector<Bytes> before = {timestampFrame("2017-06-26 16:24:00"), obcStatus(0x1234), rebootCount(7),
                                       dataFrame(5, 176, {'h', 'i', 0})};
    const std::vector<Bytes> live = {timestampFrame("2017-06-26 16:30:00"), obcStatus(0x0102), pressure(700),
                                     dataFrame(5, 176, {'7', '3', 0})};
    Bytes wire;
    for (const Bytes& f : before) appendKissFrame(wire, f);
    const std::string recording = dir.write("live.kss", wire);

    Session s{"C"};
    Recorded hooks;
    s.setHooks(&hooks);
    s.beginLiveRun(recording);
    const int shownAtStart = hooks.shown;
    s.readRecordedCapture();
    EXPECT_EQ(s.frame().FrameCount, 3);
    EXPECT_EQ(s.AmradText(), "hi");
    EXPECT_EQ(hooks.shown, shownAtStart) << "reading shows nothing: the front-end decides when";
    for (const Bytes& f : live) s.handleFrame(f);
    s.finishLiveRun();
    s.setHooks(nullptr);

    for (const Bytes& f : live) appendKissFrame(wire, f);
    Session file{"C"};
    file.openFiles({dir.write("file.kss", wire)});

    const RunSummary a = s.summary(), b = file.summary();
    EXPECT_EQ(a.filesTried, 1);
    EXPECT_EQ(a.filesRead, 1);
    EXPECT_EQ(a.dataFrames, 6);
    EXPECT_EQ(a.dataFrames, b.dataFrames);
    EXPECT_EQ(a.samples, b.samples);
    EXPECT_EQ(s.view().CurrentChannel, 888);
    EXPECT_EQ(s.view().Text2, "#1 / 2");
    EXPECT_EQ(s.view().Text2, file.view().Text2);
    EXPECT_EQ(s.view().Text1, file.view().Text1);
    EXPECT_EQ(s.view().Label1, file.view().Label1);
    EXPECT_EQ(s.view().FrameTitle, file.view().FrameTitle);
    EXPECT_EQ(s.AmradText(), "73");
    EXPECT_EQ(buildCsvExport(s.frame().FrameCount, s.journal()),
              buildCsvExport(file.frame().FrameCount, file.journal()));
}

TEST(LiveRun, NothingToReadWithoutACapture)
{
    Session s;
    Recorded hooks;
    s.setHooks(&hooks);
    s.beginLiveRun("");
    s.readRecordedCapture();
    EXPECT_EQ(s.summary().filesTried, 0);
    EXPECT_TRUE(hooks.openErrors.empty());
    s.setHooks(nullptr);
}

TEST(LiveRun, CaptureThatCannotBeReadIsAnOpenError)
{
    TempDir dir;
    Session s;
    Recorded hooks;
    s.setHooks(&hooks);
    const std::string folder = dir.path().string();
    s.beginLiveRun(folder);
    s.readRecordedCapture();
    ASSERT_EQ(hooks.openErrors.size(), 1u);
    EXPECT_EQ(hooks.openErrors[0], std::make_pair(folder, EISDIR));
    EXPECT_EQ(s.summary().filesTried, 1);
    EXPECT_EQ(s.summary().filesRead, 0);
    s.setHooks(nullptr);
}

}  // namespace
