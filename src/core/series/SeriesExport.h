#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "reports/Csv.h"
#include "reports/ReportFile.h"
#include "series/ChannelFilter.h"
#include "series/SeriesStore.h"

namespace corvane {

// The long-form export: a header line, then one line per sample in sample order,
//     time_utc,frame,channel,caption,unit,value,text
//     2017-06-26T16:00:09Z,12,888,EPS Battery,,7921,
//     2017-06-26T16:00:12Z,13,966,RX Uptime,,,2d 03:04:05
// time_utc is ISO 8601 in UTC, empty when the frame had no time; caption and unit as
// seriesCaption and seriesUnit give them; value is the number as formatCsvNumber writes it
// (the shortest text that reads back as the same double, "." as decimal point; nan, inf,
// -inf), empty for a text sample; text is a text sample, empty for a number. Numbers and
// texts have columns of their own so that a reader types the value column as numbers
// (pandas drops a column of mixed texts from a pivot). RFC 4180: fields holding a comma, a quote, CR or LF are
// quoted with their quotes doubled, and lines end in CR LF. UTF-8, without a byte-order
// mark; the core's 8-bit texts are Latin-1 and are converted.
inline constexpr std::string_view kSeriesCsvHeader = "time_utc,frame,channel,caption,unit,value,text\r\n";

// Appends one field, quoted when it must be, its Latin-1 bytes written as UTF-8.
void appendCsvField(std::string& out, std::string_view latin1);

// The export a piece at a time, for writeReport: next() appends about a megabyte of lines
// (the header first) and returns false once it has appended the last. The store must not
// change while the export runs.
class SeriesCsvExport {
public:
    explicit SeriesCsvExport(const SeriesStore& store, const ChannelFilter& filter = ChannelFilter::all());
    bool next(std::string& out);

private:
    static constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    // A line's leading parts are copied as blocks of this size, whatever their length: a copy
    // of constant size is a few vector moves, one of a length known only now a library call.
    static constexpr std::size_t kPartRoom = 64;
    using Part = std::array<char, kPartRoom>;
    static constexpr std::size_t kLineRoom = 2 * kPartRoom + kCsvNumberRoom + 3;
    void makeFramePart(const SeriesSample& s);
    // Appends a line of any length at p in out, making room for it; returns its end.
    char* appendLine(std::string& out, char* p, std::string_view line);

    SeriesStore::Cursor cursor_;
    ChannelFilter filter_;
    bool headerDone_ = false;
    std::string framePart_;  // "time,frame," of the current frame
    bool framePartStale_ = true;
    // "yyyy-mm-ddT" of the day of the last time written: frames of a day share it.
    std::int64_t day_ = INT64_MIN;
    std::string dayText_;
    // "channel,caption,unit," of every channel number, made once; and the same in a block
    // of kPartRoom, where it fits.
    std::array<std::string, kChannelCount> channelPart_;
    std::vector<Part> channelBlock_;
    std::bitset<kChannelCount> blockFits_;
    Part frameBlock_{};
    std::string line_;  // a line that is not a number's
    char number_[kCsvNumberRoom];
};

// The whole export as one text; for small runs and tests.
std::string buildSeriesCsv(const SeriesStore& store, const ChannelFilter& filter = ChannelFilter::all());

// The export written to a file as writeFileSafely writes (never over one of the captures);
// the one writer of the series for every front end. A big run's export is several times the
// size of its CSV: its lines are made on a thread while the pieces before them are copied
// into the file.
WriteOutcome writeSeriesFile(const std::string& path, const SeriesStore& store, const ChannelFilter& filter,
                             const std::vector<std::string>& captures);

}  // namespace corvane
