#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace corvane {

struct RecordView;
struct JournalEntry;

// The report beside a capture: its folder, its name up to the name's first ".", then the
// ending. A name without "." gets the ending appended.
std::string reportPath(std::string_view captureFile, std::string_view ending);

// --- TLM report: the record on display, two channels to a line.
inline constexpr std::string_view kTlmTitle = "Corvane Telemetry Decoder   by QX0ZZ";
// The channel pairs (i, i + 1), i even, of which both have selector, value box and unit label.
std::vector<std::pair<int, int>> tlmPairs();
std::string tlmPairLine(const RecordView& view, int left, int right);
std::string buildTlmReport(const RecordView& view);

// --- CSV export: a header of captions, then one line per data frame of the run.
std::string csvHeaderLine();
// The exact double: whole numbers without a fraction, others in the shortest text that
// reads back as the same double; "." as decimal point and no grouping, in any locale.
std::string formatCsvNumber(double v);

// The export a piece at a time, so that the export of a run of hundreds of thousands of
// frames is never held whole in memory. next() appends the next lines, about a megabyte
// of them (the header first), and returns false once it has appended the last.
class CsvExport {
public:
    CsvExport(std::int32_t frameCount, const std::vector<JournalEntry>& journal,
              const std::vector<std::string>& journalTexts);
    bool next(std::string& out);

private:
    static constexpr std::size_t kPieceSize = std::size_t{1} << 20;
    std::int32_t frameCount_;
    const std::vector<JournalEntry>& journal_;
    const std::vector<std::string>& journalTexts_;
    std::vector<JournalEntry>::const_iterator entry_;
    std::int32_t k_ = 1;  // the frame of the next line
    bool headerDone_ = false;
    std::string emptyLine_;            // a frame that recorded nothing shown
    std::vector<std::string> fields_;  // by column; only the touched ones are non-empty
    std::vector<int> touched_;
};
// The whole export as one text.
std::string buildCsvExport(std::int32_t frameCount, const std::vector<JournalEntry>& journal,
                           const std::vector<std::string>& journalTexts);

struct WriteOutcome {
    bool ok = false;
    std::string path;
    std::string status;  // the status-line text
    std::string reason;  // why it failed
};

// The content from nextPiece: called until it returns false, each call appending the next
// piece to an empty string.
using ReportPieces = std::function<bool(std::string& piece)>;

// Writes path through a temporary file renamed into place, so that a failed write leaves
// the previous file whole. Never replaces one of the captures named, also not through a
// link to it. A link elsewhere is followed: its target gets the content, the link stays.
WriteOutcome writeFileSafely(const std::string& path, const ReportPieces& nextPiece,
                             const std::vector<std::string>& captures = {});

// Writes the report next to the capture as writeFileSafely does. Never replaces a capture:
// neither captureFile itself nor any of the other captures named (the rest of the run).
WriteOutcome writeReport(const std::string& captureFile, std::string_view ending, const std::string& content,
                         const std::vector<std::string>& otherCaptures = {});
// The same, with the content in pieces.
WriteOutcome writeReport(const std::string& captureFile, std::string_view ending, const ReportPieces& nextPiece,
                         const std::vector<std::string>& otherCaptures = {});

}  // namespace corvane
