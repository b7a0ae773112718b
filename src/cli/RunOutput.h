#pragma once

// How a run of corvane-decode ends, whether it read capture files or received from a TNC:
// its standard output, the reports and their status lines, the summary.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "SeriesOutput.h"

namespace corvane {
class Session;
}

namespace corvane::cli {

// Standard output, passed on a megabyte at a time: a big run prints millions of lines.
class Output {
public:
    Output() { buffer_.reserve(kFlushAt + 4096); }
    ~Output() { flush(); }
    Output(const Output&) = delete;
    Output& operator=(const Output&) = delete;

    std::string& text() { return buffer_; }
    void line()
    {
        buffer_ += '\n';
        if (buffer_.size() >= kFlushAt) flush();
    }
    // Within a line: a frame of gigabytes has a hex line three times as long, which is
    // written as it is made instead of held whole.
    void partOfLine()
    {
        if (buffer_.size() >= kFlushAt) flush();
    }
    void line(std::string_view s)
    {
        buffer_ += s;
        line();
    }
    void flush();
    // A full disk behind standard output is a failed run, not a finished one: true, after
    // saying so on standard error, when anything written there did not arrive. Called last.
    bool writeFailed();

private:
    static constexpr std::size_t kFlushAt = std::size_t{1} << 20;
    std::string buffer_;
    int error_ = 0;  // the system's error number of the first write that failed
};

// The path made absolute, or as it is when it cannot be.
std::string absolutePath(const std::string& path);

// An output file of a run and the option that asks for it.
struct NamedOutput {
    const char* option;  // "--csv"
    std::string path;    // absolute
};

// "--csv and --series both name /x/pass.csv: give each output a file of its own" when two of
// the outputs are one file (by name, or as the same file reached by two names); nothing
// when each has its own. One would be written over the other, both said "written".
std::optional<std::string> sameFileOutputs(const std::vector<NamedOutput>& outputs);

// A capture that could not be opened, on standard error.
void sayOpenError(const std::string& path, int code, const std::string& reason);

struct WrittenReport {
    bool failed;
    std::string status;
    bool csv = false;
};

// Writes the reports asked for (TLM, CSV, the series to a file), in that order.
std::vector<WrittenReport> writeReports(Session& session, bool tlm, bool csv, const SeriesRequest& series);

// Each report's status line: on standard output after what it holds, or on standard error
// when the report failed or standard output holds the series. False when one failed.
bool sayReports(const std::vector<WrittenReport>& written, const Session& session, const SeriesRequest& series,
                Output& out);

// The short summary printed when no output is asked for, with the number of files given.
void printSummary(const Session& session, std::size_t files);

}  // namespace corvane::cli
