/*
 * Checks the report side of Session. reportPath derives a report name from the capture name. The
 * TLM report lays out 47 channel pairs as fixed-width lines, and the CSV export writes a 121-field
 * header plus one line per data frame, with numbers that read back to the same double.
 * WriteTLMFile and WriteCSVFile write beside CurrentFile and report success or failure in
 * StatusText.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>

#include "Session.h"
#include "TestFrames.h"
#include "reports/Csv.h"
#include "reports/ReportFile.h"
#include "reports/Tlm.h"
#include "store/Catalogue.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

TEST(ReportPath, NameUpToItsFirstDot)
{
    // Everything from the first dot of the file name, never of a folder, is replaced by the
    // extension. A name with no dot just gets the extension appended.
    const std::pair<const char*, const char*> cases[] = {
        {"/data/pass1.kss", "/data/pass1.tlm"},
        {"/my.data/pass1.kss", "/my.data/pass1.tlm"},
        {"/data/pass.2017.kss", "/data/pass.tlm"},
        {"/data/capture", "/data/capture.tlm"},
        {"/data.d/capture", "/data.d/capture.tlm"},
        {"pass.kss", "pass.tlm"},
    };
    for (const auto& [capture, report] : cases) EXPECT_EQ(reportPath(capture, ".tlm"), report) << capture;
}

TEST(Tlm, FortySevenPairsInChannelOrder)
{
    const auto pairs = tlmPairs();
    ASSERT_EQ(pairs.size(), 47u);
    EXPECT_EQ(pairs.front(), std::make_pair(100, 101));
    EXPECT_EQ(pairs[4], std::make_pair(112, 113));
    EXPECT_EQ(pairs[22], std::make_pair(148, 149));
    EXPECT_EQ(pairs[32], std::make_pair(300, 301));
    EXPECT_EQ(pairs[42], std::make_pair(888, 889));
    EXPECT_EQ(pairs.back(), std::make_pair(964, 965));
    // None of the listed channels may appear on either side of any pair.
    for (const auto& [l, r] : pairs)
        for (int c : {108, 111, 200, 308, 412, 886, 887, 892, 895, 959, 966, 967}) EXPECT_TRUE(l != c && r != c);
}

TEST(Tlm, ColumnsAndCrLf)
{
    std::array<std::string, kChannelCount> texts;
    texts[962] = "7.32";
    texts[963] = "25.75";
    // The caption is padded to 26 characters and the value to 10, then the second channel follows
    // after the bar.
    EXPECT_EQ(tlmPairLine(texts, 962, 963),
              "Power Bus Volt            7.32      V          |  LO Temp                   25.75     C       ");
    texts[100] = "123456789012";  // too long: pushes the rest of the line
    const std::string pushed = tlmPairLine(texts, 100, 101);
    // A 12-character value overruns its 10-wide field by 2, so the line grows from 94 to 96 and
    // the value starts at column 26.
    EXPECT_EQ(pushed.size(), 96u);
    EXPECT_EQ(pushed.substr(26, 12), "123456789012");

    const std::string report = buildTlmReport(std::array<std::string, kChannelCount>{});
    const std::string title(kTlmTitle);
    ASSERT_EQ(report.substr(0, title.size() + 2), title + "\r\n");
    // The title is followed by an '=' underline of the same length and a blank line, so pair lines
    // start at twice the title length plus 6.
    EXPECT_EQ(report.substr(title.size() + 2, title.size() + 4), std::string(title.size(), '=') + "\r\n\r\n");
    // Cleared value boxes give 10 blanks; every pair line is 94 characters.
    std::size_t lines = 0, pos = title.size() * 2 + 6;
    while (pos < report.size()) {
        const std::size_t end = report.find("\r\n", pos);
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ(end - pos, 94u);
        pos = end + 2;
        ++lines;
    }
    EXPECT_EQ(lines, 47u);
}

TEST(Csv, HeaderListsTheCaptionsOfEverySelector)
{
    const std::string header = csvHeaderLine();
    // 121 semicolons mean 121 fields, each ending in ';'. Reserved selectors get no column.
    EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 121);
    EXPECT_EQ(header.substr(0, 27), "Response Code;Boost Conv 1;");
    EXPECT_TRUE(header.ends_with("RX Uptime;TX Uptime;"));
    EXPECT_EQ(header.find("reserved"), std::string::npos);
}

TEST(Csv, NumbersReadBackExactly)
{
    const std::pair<double, const char*> cases[] = {
        {4660, "4660"}, {0, "0"}, {-0.0, "-0"}, {-22300, "-22300"}, {4294967295.0, "4294967295"},
        {0.10000000149011612, "0.10000000149011612"}, {-1.5, "-1.5"}, {1e20, "100000000000000000000"},
        {0.0001, "0.0001"}, {1.5e-05, "1.5e-05"}, {25.752199999999988, "25.752199999999988"},
    };
    for (const auto& [v, text] : cases) {
        EXPECT_EQ(formatCsvNumber(v), text);
        const double back = std::stod(formatCsvNumber(v));
        // memcmp compares the bit patterns, so -0 must print as "-0" to read back, and
        // 0.10000000149011612 must keep all its digits.
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    }
}

TEST(Csv, OneLinePerDataFrameWithWhatItRecorded)
{
    Session s;
    s.handleFrame(timestampFrame("2017-06-26 16:24:00"));
    s.handleFrame(dataFrame(5, 204, {0x34, 0x12}));   // 895
    s.handleFrame(dataFrame(9, 9, {0}));              // records nothing
    s.handleFrame(dataFrame(38, 64, {5, 4, 3, 2}));   // 966 text
    s.handleFrame(dataFrame(41, 81, {1, 2, 0}));      // 100..110; 109 and 110 have no column
    // Only data frames yield lines, plus the header: four data frames here give five lines.
    const std::string csv = buildCsvExport(s.frame.FrameCount, s.journal());
    std::vector<std::string> lines;
    for (std::size_t pos = 0; pos < csv.size();) {
        const std::size_t end = csv.find("\r\n", pos);
        lines.push_back(csv.substr(pos, end - pos));
        pos = end + 2;
    }
    ASSERT_EQ(lines.size(), 5u);
    for (const std::string& l : lines) EXPECT_EQ(std::count(l.begin(), l.end(), ';'), 121) << l;
    const int col895 = ChannelCatalogue::column(895), col966 = ChannelCatalogue::column(966);
    auto field = [](const std::string& line, int col) {
        std::size_t start = 0;
        for (int i = 0; i < col; ++i) start = line.find(';', start) + 1;
        return line.substr(start, line.find(';', start) - start);
    };
    EXPECT_EQ(field(lines[1], col895), "4660");
    // A frame that records nothing still gets a line of 121 empty fields.
    EXPECT_EQ(lines[2], std::string(121, ';'));
    // Bytes 5, 4, 3, 2 of message 38/64 read as 2 days, 3 hours, 4 minutes and 5 seconds.
    EXPECT_EQ(field(lines[3], col966), "2d 03:04:05");
    EXPECT_EQ(field(lines[4], 0), "1");    // 100
    EXPECT_EQ(field(lines[4], 1), "2");    // 101
    // Column 9 belongs to channel 111, which message 41/81 does not fill, so it stays empty.
    EXPECT_EQ(field(lines[4], 9), "");     // 111 belongs to another message
}

TEST(WriteReports, NoInputFileBeforeAnyRun)
{
    Session s;
    s.WriteTLMFile();
    // With no run, CurrentFile is empty and neither report is attempted.
    EXPECT_EQ(s.StatusText, "no input file");
    s.WriteCSVFile();
    EXPECT_EQ(s.StatusText, "no input file");
}

TEST(WriteReports, WritesBesideTheCaptureAndReplaces)
{
    TempDir dir;
    Session s;
    s.openFiles({dir.write("pass1.kss", capture({dataFrame(5, 204, {1, 0})}))});
    s.WriteCSVFile();
    const std::string csv = (dir.path() / "pass1.csv").string();
    EXPECT_EQ(s.StatusText, csv + " has been written");
    EXPECT_EQ(readFile(csv), buildCsvExport(s.frame.FrameCount, s.journal()));
    s.WriteTLMFile();
    // Each write replaces the whole file with the current value boxes, as the changed box 100
    // shows.
    EXPECT_EQ(readFile((dir.path() / "pass1.tlm").string()), buildTlmReport(s.view.Text1));
    s.view.Text1[100] = "changed";
    s.WriteTLMFile();
    EXPECT_EQ(readFile((dir.path() / "pass1.tlm").string()), buildTlmReport(s.view.Text1));
}

TEST(WriteReports, FailureIsReportedAsSuch)
{
    TempDir dir;
    Session s;
    // The report's folder is a plain file: nothing can be created in it, even as root.
    const std::string blocker = dir.write("folder", {});
    // CurrentFile is set by hand to a path below a plain file, so creating the report must fail.
    s.CurrentFile = blocker + "/pass.kss";
    s.WriteTLMFile();
    EXPECT_TRUE(s.lastWriteFailed());
    EXPECT_TRUE(s.StatusText.starts_with(blocker + "/pass.tlm could not be written")) << s.StatusText;
}

TEST(WriteReports, NeverReplacesACapture)
{
    TempDir dir;
    const Bytes bytes = capture({dataFrame(5, 204, {1, 0})});
    const std::string original(bytes.begin(), bytes.end());
    Session s;
    s.openFiles({dir.write("odd.tlm", bytes), dir.write("odd.csv", bytes)});
    // odd.tlm sorts after odd.csv, so it is the run's last file and becomes CurrentFile.
    ASSERT_EQ(s.CurrentFile, (dir.path() / "odd.tlm").string());
    s.WriteTLMFile();  // would be the capture itself
    EXPECT_TRUE(s.lastWriteFailed());
    EXPECT_EQ(s.StatusText, s.CurrentFile + " could not be written: it is a capture file");
    // The CSV name odd.csv belongs to another capture of the same run, so it is refused too, and
    // both captures stay byte for byte as written.
    s.WriteCSVFile();  // would be the other capture of the run
    EXPECT_TRUE(s.lastWriteFailed());
    for (const char* name : {"odd.tlm", "odd.csv"}) EXPECT_EQ(readFile((dir.path() / name).string()), original);
}

}  // namespace
