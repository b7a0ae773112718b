/*
 * Tests the long-form CSV export of a SeriesStore: a header, then one CR LF-terminated row per
 * sample with an ISO UTC time, frame, channel, caption, unit, value and text.
 * SeriesCsvExport::next appends the next piece to its argument and returns whether more pieces
 * follow. buildSeriesCsv returns the whole text at once, and the piece tests compare their joined
 * pieces against it. readRfc4180 parses the output back so that quoting can be checked field by
 * field. Further cases cover channel filters, number formatting, captions of channels the window
 * lacks, and writing through writeReport.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "../TestFrames.h"
#include "SmallRun.h"
#include "decode/Layout.h"
#include "reports/Csv.h"
#include "reports/ReportFile.h"
#include "series/SeriesChannels.h"
#include "series/SeriesExport.h"
#include "store/Catalogue.h"

using namespace corvane;
using corvane::testing::fillSmallRun;

namespace {

// A strict RFC 4180 reader: records end in CR LF, a quoted field may hold anything with its
// quotes doubled, an unquoted one no quote, CR or LF. Fails the test on anything else.
std::vector<std::vector<std::string>> readRfc4180(const std::string& text)
{
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> record;
    std::string field;
    std::size_t i = 0;
    // Records a non-fatal failure with the byte offset and returns the records read so far; each
    // caller returns it at once, so the test's later size checks also fail.
    auto fail = [&](const char* what) {
        ADD_FAILURE() << what << " at byte " << i;
        return records;
    };
    // Each pass reads one field, then takes either a comma for the next field or CR LF to close
    // the record.
    while (i < text.size()) {
        if (text[i] == '"') {
            // Inside quotes, a doubled quote adds one quote and a lone quote ends the field, so
            // "say ""hi""" reads as say "hi".
            for (++i;; ++i) {
                if (i >= text.size()) return fail("unterminated quoted field");
                if (text[i] != '"') {
                    field += text[i];
                } else if (i + 1 < text.size() && text[i + 1] == '"') {
                    field += '"';
                    ++i;
                } else {
                    ++i;
                    break;
                }
            }
        } else {
            // An unquoted field runs to a comma or CR. A quote or a bare LF in it is refused,
            // because RFC 4180 only allows those inside quotes.
            for (; i < text.size() && text[i] != ',' && text[i] != '\r'; ++i) {
                if (text[i] == '"' || text[i] == '\n') return fail("quote or LF in an unquoted field");
                field += text[i];
            }
        }
        record.push_back(std::move(field));
        field.clear();
        if (i < text.size() && text[i] == ',') {
            ++i;
            continue;
        }
        // When fewer than two bytes remain, compare sees a shorter substring and returns nonzero,
        // so a last record without CR LF also fails.
        if (text.compare(i, 2, "\r\n") != 0) return fail("a record that does not end in CR LF");
        i += 2;
        records.push_back(std::move(record));
        record.clear();
    }
    return records;
}

TEST(SeriesExport, WholeOutputOfASmallRun)
{
    SeriesStore s;
    fillSmallRun(s);
    // Frame 2 recorded nothing and has no row. Frame 3's stamp, 2017-02-30, names no real day, so
    // its time is empty. Number rows leave text empty and text rows leave value empty. 0.1f is
    // written as its double, 0.10000000149011612.
    EXPECT_EQ(buildSeriesCsv(s),
              "time_utc,frame,channel,caption,unit,value,text\r\n"
              "2017-06-26T16:00:09Z,1,888,EPS Battery,,7.5,\r\n"
              "2017-06-26T16:00:09Z,1,889,EPS Current,,-12,\r\n"
              ",3,966,RX Uptime,,,0d 01:02:03\r\n"
              ",3,959,TX Supply Curr,mA,0.10000000149011612,\r\n"
              "2017-06-26T16:00:19Z,4,888,EPS Battery,,7.25,\r\n"
              "2017-06-26T16:00:19Z,4,966,RX Uptime,,,0d 01:02:13\r\n");
}

// Times are written as their frames had them: backwards, years ahead, or none; frame
// numbers beyond 32 bits as they are.
TEST(SeriesExport, TimesAsTheFramesHadThem)
{
    SeriesStore s;
    // The fifth stamp, "16:00:1", is malformed and gives an empty time. 4294967296 is 2^32 and is
    // written whole. The backward step from frame 1 to frame 2 is kept as it came.
    const std::pair<std::int64_t, const char*> frames[] = {
        {1, "2017-06-26 16:00:09"}, {2, "2017-06-26 15:59:59"}, {3, "2106-02-07 06:28:15"},
        {4, "2017-06-26 16:00:10"}, {5, "2017-06-26 16:00:1"},  {4294967296, "2017-06-26 16:00:11"},
    };
    for (const auto& [number, stamp] : frames) {
        s.beginFrame(number, stamp);
        s.add(888, 1);
    }
    EXPECT_EQ(buildSeriesCsv(s),
              "time_utc,frame,channel,caption,unit,value,text\r\n"
              "2017-06-26T16:00:09Z,1,888,EPS Battery,,1,\r\n"
              "2017-06-26T15:59:59Z,2,888,EPS Battery,,1,\r\n"
              "2106-02-07T06:28:15Z,3,888,EPS Battery,,1,\r\n"
              "2017-06-26T16:00:10Z,4,888,EPS Battery,,1,\r\n"
              ",5,888,EPS Battery,,1,\r\n"
              "2017-06-26T16:00:11Z,4294967296,888,EPS Battery,,1,\r\n");
}

TEST(SeriesExport, AnEmptyRunIsTheHeaderAlone)
{
    SeriesStore s;
    SeriesCsvExport csv(s);
    std::string out;
    // Even for an empty store, the first call puts the header into out while returning false.
    EXPECT_FALSE(csv.next(out));
    EXPECT_EQ(out, "time_utc,frame,channel,caption,unit,value,text\r\n");
}

TEST(SeriesExport, OnlyTheChosenChannels)
{
    SeriesStore s;
    fillSmallRun(s);
    // The filter may name 967, which has no samples. Filtered rows keep the store's order, and a
    // filter matching no sample (400) leaves only the header.
    const auto filter = parseChannelFilter("888,966-967");
    ASSERT_TRUE(filter.filter);
    EXPECT_EQ(buildSeriesCsv(s, *filter.filter),
              "time_utc,frame,channel,caption,unit,value,text\r\n"
              "2017-06-26T16:00:09Z,1,888,EPS Battery,,7.5,\r\n"
              ",3,966,RX Uptime,,,0d 01:02:03\r\n"
              "2017-06-26T16:00:19Z,4,888,EPS Battery,,7.25,\r\n"
              "2017-06-26T16:00:19Z,4,966,RX Uptime,,,0d 01:02:13\r\n");
    const int none[] = {400};
    EXPECT_EQ(buildSeriesCsv(s, ChannelFilter::only(none)), "time_utc,frame,channel,caption,unit,value,text\r\n");
}

TEST(SeriesExport, NumbersReadBackAsTheSameDouble)
{
    struct Case {
        double value;
        const char* text;
    };
    // Each value is expected to read back as the same double. Negative zero keeps its sign, the
    // specials are written as nan, inf and -inf, and 65535 * 0.1 comes out as 6553.5.
    const Case cases[] = {
        {4660, "4660"},
        {0.1f, "0.10000000149011612"},
        {-0.0, "-0"},
        {NAN, "nan"},
        {INFINITY, "inf"},
        {-INFINITY, "-inf"},
        {65535 * 0.1, "6553.5"},
        {4294967295.0, "4294967295"},
    };
    SeriesStore s;
    s.beginFrame(7, "2106-02-07 06:28:15");
    for (const Case& c : cases) s.add(400, c.value);
    std::string expected = "time_utc,frame,channel,caption,unit,value,text\r\n";
    for (const Case& c : cases) expected += std::string("2106-02-07T06:28:15Z,7,400,Pressure,,") + c.text + ",\r\n";
    EXPECT_EQ(buildSeriesCsv(s), expected);
}

TEST(SeriesExport, FieldsAreQuotedAsRfc4180SaysAndWrittenInUtf8)
{
    // appendCsvField appends to what out already holds. It quotes a field only for a comma, quote,
    // CR or LF, doubling any quotes, and leaves blanks unquoted. Bytes of 0x80 and up are taken as
    // Latin-1 and written as two-byte UTF-8: 0xB0 becomes C2 B0, 0xFF becomes C3 BF, 0xE9 becomes
    // C3 A9.
    const std::pair<std::string, std::string> cases[] = {
        {"plain", "plain"},
        {"", ""},
        {" blanks kept ", " blanks kept "},
        {"a,b", "\"a,b\""},
        {"say \"hi\"", "\"say \"\"hi\"\"\""},
        {"\"", "\"\"\"\""},
        {"two\r\nlines", "\"two\r\nlines\""},
        {"lf\n", "\"lf\n\""},
        {"cr\r", "\"cr\r\""},
        {"\xb0"
         "C",
         "\xc2\xb0"
         "C"},  // Latin-1 degree sign
        {"\xff", "\xc3\xbf"},
        {"a,\xe9", "\"a,\xc3\xa9\""},
    };
    for (const auto& [text, field] : cases) {
        std::string out = "x";
        appendCsvField(out, text);
        EXPECT_EQ(out, "x" + field) << text;
    }
}

TEST(SeriesExport, AwkwardTextsReadBackWhole)
{
    const std::string texts[] = {
        "1d 02:03:04", "comma, inside", "quote \" inside", "line\r\nbreak", "lf\nonly", "cr\ronly", "\"", ",", ""};
    SeriesStore s;
    s.beginFrame(1, "2017-06-26 16:00:09");
    for (const std::string& t : texts) s.addText(967, t);
    // Round trip through the strict reader: each awkward text must come back unchanged as the last
    // field, with an empty value before it.
    const auto records = readRfc4180(buildSeriesCsv(s));
    ASSERT_EQ(records.size(), std::size(texts) + 1);
    EXPECT_EQ(records[0],
              (std::vector<std::string>{"time_utc", "frame", "channel", "caption", "unit", "value", "text"}));
    for (std::size_t i = 0; i < std::size(texts); ++i)
        EXPECT_EQ(records[i + 1],
                  (std::vector<std::string>{"2017-06-26T16:00:09Z", "1", "967", "TX Uptime", "", "", texts[i]}));
}

TEST(SeriesExport, ChannelsTheWindowDoesNotShowHaveCaptions)
{
    SeriesStore s;
    s.beginFrame(1, "2017-06-26 16:00:09");
    // These channels have no window slot, yet each row still carries a caption; 109 and 110 get
    // "reserved" and "EPS Power word 40".
    for (int c : {108, 109, 110, 111, 167, 168}) s.add(c, 1);
    const auto records = readRfc4180(buildSeriesCsv(s));
    ASSERT_EQ(records.size(), 7u);
    const std::pair<const char*, const char*> expected[] = {
        {"Total Curr", "mA"},  {"reserved", ""}, {"EPS Power word 40", ""},
        {"Response Code", ""}, {"PPT Mode", ""}, {"EPS Basic word 41", ""},
    };
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(records[i + 1][3], expected[i].first) << i;
        EXPECT_EQ(records[i + 1][4], expected[i].second) << i;
    }
}

// Every channel a layout records has a caption in the series; those without a place in
// the window are exactly the three the series names itself.
TEST(SeriesExport, EveryRecordedChannelHasACaption)
{
    // Collects every layout channel that has no display slot; exactly 109, 110 and 168 are
    // expected. Numbers outside the layouts, such as 0, 169 and 968, must not count as recorded.
    std::set<int> hidden;
    for (const MessageLayout& m : messageLayouts())
        for (const Row& row : m.rows) {
            EXPECT_TRUE(isRecordedChannel(row.channel)) << row.channel;
            EXPECT_FALSE(seriesCaption(row.channel).empty()) << row.channel;
            if (!ChannelCatalogue::hasDisplaySlot(row.channel)) hidden.insert(row.channel);
        }
    EXPECT_EQ(hidden, (std::set<int>{109, 110, 168}));
    for (const ChannelInfo& c : ChannelCatalogue::channels()) EXPECT_TRUE(isRecordedChannel(c.channel)) << c.channel;
    EXPECT_FALSE(isRecordedChannel(0));
    EXPECT_FALSE(isRecordedChannel(169));
    EXPECT_FALSE(isRecordedChannel(968));
}

// A run big enough for many pieces, each about a megabyte and ending at a line's end.
TEST(SeriesExport, BigRunsComeInPiecesOfAboutAMegabyte)
{
    SeriesStore s;
    // 30000 frames of 11 channels give 330000 rows, plus the header, for 330001 LFs. The last
    // frame is at 1498492800 + 30000 = 2017-06-27T00:20:00Z with value 30000 * 0.25 = 7500.
    for (int f = 1; f <= 30000; ++f) {
        s.beginFrameAt(f, 1498492800 + f);
        for (int c = 100; c <= 110; ++c) s.add(c, f * 0.25);
    }
    SeriesCsvExport csv(s);
    std::string whole;
    int pieces = 0;
    for (bool more = true; more;) {
        std::string piece;
        more = csv.next(piece);
        ++pieces;
        // Each piece ends at a row's end and stays within 1 MiB plus 100 bytes. Every piece but
        // the last reaches at least 1 MiB.
        EXPECT_LE(piece.size(), (std::size_t{1} << 20) + 100);
        EXPECT_TRUE(piece.ends_with("\r\n"));
        if (more) {
            EXPECT_GE(piece.size(), std::size_t{1} << 20);
        }
        whole += piece;
    }
    EXPECT_GT(pieces, 10);
    EXPECT_EQ(whole, buildSeriesCsv(s));
    EXPECT_EQ(std::count(whole.begin(), whole.end(), '\n'), 330001);
    EXPECT_TRUE(whole.ends_with("\r\n2017-06-27T00:20:00Z,30000,110,EPS Power word 40,,7500,\r\n"));
}

// Lines of texts much longer than any number's line, between numbers, across the pieces'
// ends: each whole and in its place.
TEST(SeriesExport, LongTextLinesAcrossPieces)
{
    SeriesStore s;
    s.beginFrame(1, "2017-06-26 16:00:09");
    std::string expected(kSeriesCsvHeader);
    for (int i = 0; i < 3000; ++i) {
        // Every seventh text is 4000 bytes and the rest 300, with the letter cycling through a to
        // z. Each text row is followed by a number row, so long rows fall across piece ends.
        const std::string text(static_cast<std::size_t>(i % 7 == 0 ? 4000 : 300), static_cast<char>('a' + i % 26));
        s.addText(967, text);
        s.add(888, i);
        expected += "2017-06-26T16:00:09Z,1,967,TX Uptime,,," + text + "\r\n";
        expected += "2017-06-26T16:00:09Z,1,888,EPS Battery,," + std::to_string(i) + ",\r\n";
    }
    SeriesCsvExport csv(s);
    std::string whole;
    int pieces = 0;
    for (bool more = true; more; ++pieces) {
        std::string piece;
        more = csv.next(piece);
        EXPECT_TRUE(piece.ends_with("\r\n"));
        whole += piece;
    }
    EXPECT_GT(pieces, 2);
    // EXPECT_TRUE on == keeps gtest from printing both multi-megabyte strings when they differ.
    EXPECT_TRUE(whole == expected);
}

// The export goes through the report writer as the CSV does: a temporary file renamed
// into place beside the capture.
TEST(SeriesExport, WrittenThroughTheReportWriter)
{
    corvane::testing::TempDir dir;
    // The capture holds three bytes that must come through unchanged. The report is expected
    // beside it as pass1.series.csv, the ".kss" extension replaced by ".series.csv", with content
    // equal to buildSeriesCsv.
    const std::string capture = dir.write("pass1.kss", {0xC0, 0x00, 0xC0});
    SeriesStore s;
    fillSmallRun(s);
    SeriesCsvExport csv(s);
    const WriteOutcome out =
        writeReport(capture, ".series.csv", [&csv](std::string& piece) { return csv.next(piece); }, {});
    ASSERT_TRUE(out.ok) << out.reason;
    EXPECT_EQ(out.path, (dir.path() / "pass1.series.csv").string());
    EXPECT_EQ(corvane::testing::readFile(out.path), buildSeriesCsv(s));
    EXPECT_EQ(corvane::testing::readFile(capture), std::string("\xC0\x00\xC0", 3));
}

}  // namespace
