// "Write TLM File" and "Write CSV File" as the session runs them: after the run, beside its
// last capture, with the status line telling how it went.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <cstring>

#include "ReportLines.h"
#include "Session.h"
#include "TestFrames.h"
#include "store/Catalogue.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

TEST(ReportCommands, NoInputFileBeforeAnyRun)
{
    Session s;
    s.WriteTLMFile();
    EXPECT_EQ(s.StatusText(), "no input file");
    s.WriteCSVFile();
    EXPECT_EQ(s.StatusText(), "no input file");
    EXPECT_FALSE(s.lastWriteFailed());
}

// The TLM report is the record on display: record 2 of channel 895 shows "2".
TEST(ReportCommands, TlmReportOfTheRecordShown)
{
    TempDir dir;
    Session s{"C"};
    s.openFiles({dir.write("pass1.kss", capture({rebootCount(1), rebootCount(2), pressure(0x1234)}))});
    s.Option1_Click(895);
    s.moveScroller(2);
    s.WriteTLMFile();
    const std::string tlm = (dir.path() / "pass1.tlm").string();
    EXPECT_EQ(s.StatusText(), tlm + " has been written");
    const std::vector<std::string> lines = crlfLines(readFile(tlm));
    const auto line =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("Pressure "); });
    ASSERT_NE(line, lines.end());
    // Record 2 of 400 is its zero value: the box shows "0".
    EXPECT_EQ(*line, "Pressure                  0                    |  max Pressure              0                 ");
}

// The rate estimates -2.16 and 1234.5 as the ADCS sends them: two little-endian singles.
Bytes rateEstimates(float x, float y)
{
    Bytes f = dataFrame(77, 146);
    for (float v : {x, y, 0.0f}) {
        std::uint8_t b[4];
        std::memcpy(b, &v, 4);
        f.insert(f.end(), b, b + 4);
    }
    return f;
}

struct LocaleReportCase {
    const char* locale;
    const char* shown;  // the value box of 300, UTF-8
    const char* line;   // the report's line of 300 and 301, Latin-1
};

class TlmInLocale : public ::testing::TestWithParam<LocaleReportCase> {};

// The box keeps the locale's separator whatever it is; the 8-bit report writes "." where
// Latin-1 has no such character. The minus is "-" in both.
TEST_P(TlmInLocale, ValueTextsInTheBoxAndTheReport)
{
    TempDir dir;
    Session s{GetParam().locale};
    s.openFiles({dir.write("pass.kss", capture({rateEstimates(-2.16f, 1234.5f)}))});
    EXPECT_EQ(s.view().Text1[300], GetParam().shown);
    s.WriteTLMFile();
    ASSERT_FALSE(s.lastWriteFailed()) << s.StatusText();
    const std::vector<std::string> lines = crlfLines(readFile((dir.path() / "pass.tlm").string()));
    const auto line =
        std::find_if(lines.begin(), lines.end(), [](const std::string& l) { return l.starts_with("rateEst X "); });
    ASSERT_NE(line, lines.end());
    EXPECT_EQ(*line, GetParam().line);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, TlmInLocale,
    ::testing::Values(
        LocaleReportCase{"C",     "-2.16",
                         "rateEst X                 -2.16                |  rateEst Y                 1234.50           "},
        LocaleReportCase{"sv_SE", "-2,16",
                         "rateEst X                 -2,16                |  rateEst Y                 1234,50           "},
        LocaleReportCase{"ar_EG", "-2\u066b" "16",
                         "rateEst X                 -2.16                |  rateEst Y                 1234.50           "}),
    [](const auto& info) { return std::string(info.param.locale); });
// clang-format on

// One line per data frame with what it recorded, in the columns of the header.
TEST(ReportCommands, CsvExportOfTheRun)
{
    TempDir dir;
    Session s;
    s.openFiles({dir.write("pass1.kss",
                           capture({timestampFrame("2017-06-26 16:24:00"), rebootCount(0x1234), dataFrame(9, 9, {0}),
                                    dataFrame(38, 64, {5, 4, 3, 2}), dataFrame(41, 81, {1, 2, 0})}))});
    s.WriteCSVFile();
    const std::string csv = (dir.path() / "pass1.csv").string();
    EXPECT_EQ(s.StatusText(), csv + " has been written");
    EXPECT_FALSE(s.lastWriteFailed());
    const std::string text = readFile(csv);
    EXPECT_TRUE(text.ends_with(";\r\n"));
    const std::vector<std::string> lines = crlfLines(text);
    ASSERT_EQ(lines.size(), 5u);  // the header and four data frames
    EXPECT_EQ(field(lines[1], ChannelCatalogue::column(895)), "4660");
    EXPECT_EQ(lines[2], std::string(121, ';'));
    EXPECT_EQ(field(lines[3], ChannelCatalogue::column(966)), "2d 03:04:05");
    EXPECT_EQ(field(lines[4], 0), "1");  // 100
    EXPECT_EQ(field(lines[4], 1), "2");  // 101
    EXPECT_EQ(field(lines[4], 9), "");   // 111 belongs to another message
}

// What the store did not keep of a run, for the export to say: every value of a frame from
// its first refused one on, counted for the channels that have a CSV column.
struct NotKeptCase {
    const char* name;
    Bytes frame;
    int frames;
    std::int64_t values;
    std::vector<int> channels;
};

class ValuesNotKept : public ::testing::TestWithParam<NotKeptCase> {};

// An observer without the store's cap, which has the rest of each refused frame decoded.
struct WantsEveryValue : SessionHooks {
    PerFrameCalls perFrameCalls() const override { return {false, true}; }
    bool sampleDecoded(const SampleEvent&) override { return true; }
};

TEST_P(ValuesNotKept, CountedByChannelAndEmptiedWithTheRun)
{
    const NotKeptCase& c = GetParam();
    TempDir dir;
    Bytes wire;
    for (int i = 0; i < c.frames; ++i) appendKissFrame(wire, c.frame);
    const std::string pass = dir.write("pass.kss", wire);
    for (const bool observed : {false, true}) {
        SCOPED_TRACE(observed ? "with an observer of every value" : "alone");
        Session s;
        WantsEveryValue observer;
        if (observed) s.setHooks(&observer);
        s.openFiles({pass});
        EXPECT_EQ(s.notKept().values, c.values);
        EXPECT_EQ(s.notKept().channels, c.channels);
        s.openFiles({dir.write("short.kss", capture({c.frame}))});
        EXPECT_EQ(s.notKept().values, 0);
        EXPECT_TRUE(s.notKept().channels.empty());
        s.setHooks(nullptr);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P(
    Cases, ValuesNotKept,
    ::testing::Values(
        NotKeptCase{"exactly_full", rebootCount(7), 1000, 0, {}},
        NotKeptCase{"one_channel", rebootCount(7), 1003, 3, {895}},
        // Nine channels of one message: three frames too many.
        NotKeptCase{"obc_status", obcStatus(0x1234), 1003, 27, {886, 887, 888, 889, 890, 891, 892, 893, 894}},
        // 109 and 110 are recorded but have no CSV column: 100 to 108 count.
        NotKeptCase{"eps_power", dataFrameOfLength(41, 81, 41), 1001, 9, {100, 101, 102, 103, 104, 105, 106, 107, 108}}),
    [](const auto& info) { return std::string(info.param.name); });
// clang-format on

// The report is named after the run's last file even when that one could not be read; a
// folder that is a plain file refuses it even to root.
TEST(ReportCommands, FailureIsReportedAsSuch)
{
    TempDir dir;
    Session s;
    const std::string blocker = dir.write("folder", {});
    s.openFiles({dir.write("a.kss", capture({rebootCount(1)})), blocker + "/pass.kss"});
    ASSERT_EQ(s.CurrentFile(), blocker + "/pass.kss");
    s.WriteTLMFile();
    EXPECT_TRUE(s.lastWriteFailed());
    EXPECT_TRUE(s.StatusText().starts_with(blocker + "/pass.tlm could not be written: ")) << s.StatusText();
    s.WriteCSVFile();
    EXPECT_TRUE(s.lastWriteFailed());
    EXPECT_TRUE(s.StatusText().starts_with(blocker + "/pass.csv could not be written: ")) << s.StatusText();
}

// Neither the last capture itself nor another capture of the run.
TEST(ReportCommands, NeverReplacesACaptureOfTheRun)
{
    TempDir dir;
    const Bytes bytes = capture({rebootCount(1)});
    const std::string original(bytes.begin(), bytes.end());
    Session s;
    s.openFiles({dir.write("odd.tlm", bytes), dir.write("odd.csv", bytes)});
    ASSERT_EQ(s.CurrentFile(), (dir.path() / "odd.tlm").string());
    s.WriteTLMFile();  // would be the capture itself
    EXPECT_TRUE(s.lastWriteFailed());
    EXPECT_EQ(s.StatusText(), s.CurrentFile() + " could not be written: it is a capture file");
    s.WriteCSVFile();  // would be the other capture of the run
    EXPECT_TRUE(s.lastWriteFailed());
    for (const char* name : {"odd.tlm", "odd.csv"}) EXPECT_EQ(readFile((dir.path() / name).string()), original);
    // A good write after failures says so.
    s.openFiles({dir.write("fine.kss", bytes)});
    s.WriteTLMFile();
    EXPECT_FALSE(s.lastWriteFailed());
}

}  // namespace
