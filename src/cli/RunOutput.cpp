/*
 * Collects what a run prints at its end. Output buffers standard output text and passes it on once
 * the buffer reaches a megabyte. It remembers the first failed write's error number, and
 * writeFailed reports it as the last step of a run. absolutePath and sameFileOutputs check the
 * output paths before anything is written. writeReports runs the session's write commands and
 * keeps each one's status, and sayReports prints those statuses afterwards. printSummary prints
 * with printf directly, so callers flush Output before it.
 */
#include "RunOutput.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>

#include "Session.h"
#include "reports/NotKept.h"
#include "reports/ReportFile.h"

namespace corvane::cli {

void Output::flush()
{
    // A short fwrite records errno only when no earlier failure was kept, so the reason reported
    // is always the first one.
    if (!buffer_.empty() && std::fwrite(buffer_.data(), 1, buffer_.size(), stdout) != buffer_.size() && error_ == 0)
        error_ = errno;
    // The buffer is emptied even when the write failed: the lost text is not retried, only
    // remembered as a failure.
    buffer_.clear();
    if (std::fflush(stdout) != 0 && error_ == 0) error_ = errno;
}

bool Output::writeFailed()
{
    flush();
    // Cleared so that a stale errno is not reported: when only the stream's error flag is set,
    // code stays 0 and the text "write error" is printed.
    errno = 0;
    // ferror also catches failures of text printed with printf around the buffer, such as
    // printSummary's lines, which never pass through error_.
    if (std::ferror(stdout) == 0 && error_ == 0) return false;
    const int code = error_ != 0 ? error_ : errno;
    std::fprintf(stderr, "corvane-decode: standard output: %s\n", code != 0 ? std::strerror(code) : "write error");
    return true;
}

std::string absolutePath(const std::string& path)
{
    std::error_code ec;
    const std::filesystem::path p = std::filesystem::absolute(path, ec);
    // lexically_normal folds "." and ".." by name alone, without following links:
    // "/a/./b/../c.kss" becomes "/a/c.kss". On any error the path comes back unchanged.
    return ec ? path : p.lexically_normal().string();
}

std::optional<std::string> sameFileOutputs(const std::vector<NamedOutput>& outputs)
{
    // Each pair is compared once, and only the first clash found is reported.
    for (std::size_t i = 0; i < outputs.size(); ++i) {
        for (std::size_t j = i + 1; j < outputs.size(); ++j) {
            const std::filesystem::path a(outputs[i].path), b(outputs[j].path);
            std::error_code ec;
            // equivalent also catches one file reached by two names, as through a link; when
            // either file does not exist yet it sets ec and yields false, so such paths are
            // compared by name alone.
            const bool same = a.lexically_normal() == b.lexically_normal() || std::filesystem::equivalent(a, b, ec);
            if (same)
                return std::string(outputs[i].option) + " and " + outputs[j].option + " both name " + outputs[j].path +
                       ": give each output a file of its own";
        }
    }
    return std::nullopt;
}

void sayOpenError(const std::string& path, int code, const std::string& reason)
{
    std::fprintf(stderr, "corvane-decode: %s: %s (error %d)\n", path.c_str(), reason.c_str(), code);
}

std::vector<WrittenReport> writeReports(Session& session, bool tlm, bool csv, const SeriesRequest& series)
{
    std::vector<WrittenReport> written;
    // Status and failure are read right after each command, so each entry holds its own report's
    // state; only the CSV command's entry is marked csv.
    auto write = [&](bool wanted, void (Session::*command)()) {
        if (!wanted) return;
        (session.*command)();
        written.push_back({session.lastWriteFailed(), session.StatusText(), command == &Session::WriteCSVFile});
    };
    write(tlm, &Session::WriteTLMFile);
    write(csv, &Session::WriteCSVFile);
    // A series going to standard output is not written here: the caller streams it with
    // writeSeries.
    if (series.toFile()) {
        session.WriteSeriesFile(absolutePath(series.path), series.filter);
        written.push_back({session.lastWriteFailed(), session.StatusText()});
    }
    return written;
}

bool sayReports(const std::vector<WrittenReport>& written, const Session& session, const SeriesRequest& series,
                Output& out)
{
    bool failed = false;
    for (const WrittenReport& report : written) {
        // Standard output that holds the series takes nothing after it.
        if (report.failed || series.toStandardOutput()) {
            failed = failed || report.failed;
            out.flush();
            std::fprintf(stderr, "corvane-decode: %s\n", report.status.c_str());
        } else {
            out.line(report.status);
        }
        // Said once, after the CSV export's line: the values it lacks because their channels
        // were full, and where every value is. On standard error, so that the output stays
        // what scripts read.
        const std::string lacking = report.csv && !report.failed ? notKeptText(session.notKept()) : std::string();
        if (!lacking.empty()) {
            out.flush();  // the note after the line it is about, on a terminal too
            std::fprintf(stderr,
                         "corvane-decode: %s: %s; the time-series export has every value: corvane-decode --series "
                         "FILE.csv\n",
                         reportPath(session.CurrentFile(), ".csv").c_str(), lacking.c_str());
        }
    }
    return !failed;
}

void printSummary(const Session& s, std::size_t files)
{
    const RunSummary run = s.summary();
    std::printf("files read:    %d of %zu\n", run.filesRead, files);
    std::printf("data frames:   %lld\n", static_cast<long long>(run.dataFrames));
    std::printf("frames per message type (application/message):\n");
    for (const MessageCount& m : run.perMessage) {
        const std::string name = m.decoder.empty() ? "(no decoder)" : std::string(m.decoder);
        // The widths line up the columns: application 1, message 2 prints as "    1/2  " before
        // the name.
        std::printf("  %3d/%-3d  %-30s %lld\n", m.application, m.message, name.c_str(),
                    static_cast<long long>(m.frames));
    }
    std::printf("channels holding samples: %d (%lld samples)\n", run.channelsWithSamples,
                static_cast<long long>(run.samples));
    // Printed only when the session holds any AMRAD text.
    if (!s.AmradText().empty()) std::printf("AMRAD message: %s\n", s.AmradText().c_str());
}

}  // namespace corvane::cli
