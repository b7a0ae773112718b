#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace corvane {

// The report beside a capture: its folder, its name up to the name's first ".", then the
// ending. A name without "." gets the ending appended, and so does a name that begins with
// its first "." (".pass.kss" gives ".pass.kss.tlm").
std::string reportPath(std::string_view captureFile, std::string_view ending);

struct WriteOutcome {
    bool ok = false;
    std::string path;
    std::string status;  // the status-line text
    std::string reason;  // why it failed
};

// The content a piece at a time: called until it returns false, each call appending the
// next piece to an empty string.
using ReportPieces = std::function<bool(std::string& piece)>;

// Writes path through a temporary file renamed into place, so that a failed write leaves
// the previous file whole and no piece of the new one. Never replaces one of the captures
// named, also not through a link to it.
WriteOutcome writeFileSafely(const std::string& path, const ReportPieces& nextPiece,
                             const std::vector<std::string>& captures = {});

// Writes the report next to the capture as writeFileSafely does. Never replaces a capture:
// neither captureFile itself nor any of the other captures named (the rest of the run).
// A capture path without a file name (a folder) writes nothing and fails.
WriteOutcome writeReport(const std::string& captureFile, std::string_view ending, const ReportPieces& nextPiece,
                         const std::vector<std::string>& otherCaptures = {});

}  // namespace corvane
