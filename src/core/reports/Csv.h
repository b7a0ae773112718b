#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "store/Journal.h"

namespace corvane {

// The CSV export: a header of captions, then one line per data frame of the run.
std::string csvHeaderLine();
// The exact double: whole numbers without a fraction, others in the shortest text that
// reads back as the same double; "." as decimal point and no grouping, in any locale.
std::string formatCsvNumber(double v);
// The same text written at out, which has room for kCsvNumberRoom characters; returns the end.
inline constexpr std::size_t kCsvNumberRoom = 400;
char* writeCsvNumber(char* out, double v);

// The export a piece at a time, so that the export of a run of hundreds of thousands of
// frames is never held whole in memory. next() appends the next lines, about a megabyte
// of them (the header first), and returns false once it has appended the last.
class CsvExport {
public:
    CsvExport(std::int32_t frameCount, const Journal& journal);
    bool next(std::string& out);

private:
    static constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    std::int32_t frameCount_;
    const Journal& journal_;
    std::vector<JournalEntry>::const_iterator entry_;
    std::int32_t k_ = 1;  // the frame of the next line
    bool headerDone_ = false;
    std::string emptyLine_;            // a frame that recorded nothing shown
    std::vector<std::string> fields_;  // by column; only the touched ones are non-empty
    std::vector<int> touched_;
};
// The whole export as one text.
std::string buildCsvExport(std::int32_t frameCount, const Journal& journal);

}  // namespace corvane
