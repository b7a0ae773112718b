#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "ReportLines.h"
#include "reports/Csv.h"
#include "store/Catalogue.h"

using namespace corvane;
using namespace corvane::testing;

namespace {

TEST(Csv, HeaderListsTheCaptionsOfEverySelector)
{
    const std::string header = csvHeaderLine();
    EXPECT_EQ(std::count(header.begin(), header.end(), ';'), 121);
    EXPECT_EQ(header.substr(0, 27), "Response Code;Boost Conv 1;");
    EXPECT_TRUE(header.ends_with("RX Uptime;TX Uptime;"));
    EXPECT_EQ(header.find("reserved"), std::string::npos);
}

TEST(Csv, NumbersReadBackExactly)
{
    // clang-format off
    const std::pair<double, const char*> cases[] = {
        {4660, "4660"}, {0, "0"}, {-0.0, "-0"}, {-22300, "-22300"}, {4294967295.0, "4294967295"},
        {0.10000000149011612, "0.10000000149011612"}, {-1.5, "-1.5"}, {1e20, "100000000000000000000"},
        {0.0001, "0.0001"}, {1.5e-05, "1.5e-05"}, {25.752199999999988, "25.752199999999988"},
    };
    // clang-format on
    for (const auto& [v, text] : cases) {
        EXPECT_EQ(formatCsvNumber(v), text);
        const double back = std::stod(formatCsvNumber(v));
        EXPECT_EQ(std::memcmp(&back, &v, sizeof v), 0) << text;
    }
}

// Frame 2 recorded nothing shown; frame 4 recorded channels of another message too; a
// frame with several values fills several columns of its one line.
TEST(Csv, OneLinePerDataFrameWithWhatItRecorded)
{
    Journal journal;
    journal.addValue(1, 895, 4660);
    journal.addText(3, 966, "2d 03:04:05");
    journal.addValue(4, 100, 1);
    journal.addValue(4, 101, 2);
    journal.addValue(4, 109, 3);  // no column: left out
    const std::vector<std::string> lines = crlfLines(buildCsvExport(5, journal));
    ASSERT_EQ(lines.size(), 6u);
    for (const std::string& l : lines) EXPECT_EQ(std::count(l.begin(), l.end(), ';'), 121) << l;
    EXPECT_EQ(lines[0], csvHeaderLine());
    // 895 is column 111 (from 0): after 100-108, 111-167, 200-213, 300-308, 400-412, 886-894.
    EXPECT_EQ(field(lines[1], 111), "4660");
    EXPECT_EQ(lines[1], std::string(111, ';') + "4660" + std::string(10, ';'));
    EXPECT_EQ(lines[2], std::string(121, ';'));
    EXPECT_EQ(field(lines[3], 119), "2d 03:04:05");
    EXPECT_EQ(lines[4].substr(0, 5), "1;2;;");
    EXPECT_EQ(lines[5], std::string(121, ';'));  // frame 5: nothing at all
}

// The export comes in pieces of about a megabyte (the first one has the header besides, and
// each may end a line past the megabyte); their sum is the whole text.
TEST(Csv, PiecesMakeTheWholeExport)
{
    Journal journal;
    constexpr std::int32_t frames = 40'000;
    for (std::int32_t f = 1; f <= frames; ++f) journal.addValue(f, 888, f * 0.5);
    CsvExport csv(frames, journal);
    std::string whole, piece;
    int pieces = 0;
    for (bool more = true; more; ++pieces) {
        piece.clear();
        more = csv.next(piece);
        EXPECT_LE(piece.size(), (std::size_t{1} << 20) + 4096);
        whole += piece;
    }
    EXPECT_GT(pieces, 3);
    EXPECT_EQ(whole, buildCsvExport(frames, journal));
    const std::vector<std::string> lines = crlfLines(whole);
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(frames) + 1);
    EXPECT_EQ(field(lines[3], ChannelCatalogue::column(888)), "1.5");
    EXPECT_EQ(field(lines[frames], ChannelCatalogue::column(888)), "20000");
}

// A run of more than 2^31 data frames has a line for each: the export goes on past the
// first piece instead of ending after its header, as a count that wrapped to below zero did.
TEST(Csv, ARunPast32BitsOfFramesHasItsLines)
{
    const Journal journal;
    CsvExport csv(std::int64_t{1} << 31 | 5, journal);
    std::string piece;
    EXPECT_TRUE(csv.next(piece)) << "more lines follow the first piece";
    const std::size_t lineLength = 121 + 2;  // an empty line: the separators and CR LF
    const std::size_t header = csvHeaderLine().size() + 2;
    EXPECT_EQ((piece.size() - header) % lineLength, 0u);
    EXPECT_GE(piece.size() - header, std::size_t{1} << 20);
}

}  // namespace
