// The session's time series: what it keeps of every frame, and its export.

#include "Session.h"
#include "reports/PiecesAhead.h"
#include "reports/ReportFile.h"
#include "series/SeriesExport.h"

namespace corvane {

void Session::setSeriesEnabled(bool on)
{
    if (seriesOn_ == on) return;
    seriesOn_ = on;
    // Off gives its memory back; on starts with an empty series rather than one that has
    // missed frames since it was last on.
    series_.clear();
}

void Session::beginSeriesFrame()
{
    if (!stampTimeRead_) {
        stampTime_ = parseStampUtc(frame_.FrameTimestamp.view());
        stampTimeRead_ = true;
    }
    series_.beginFrameAt(frame_.FrameCount, stampTime_);
}

void Session::WriteSeriesFile(const std::string& path, const ChannelFilter& filter)
{
    lastWriteFailed_ = false;
    SeriesCsvExport csv(series_, filter);
    // A big run's export is several times the size of its CSV: its lines are made while the
    // pieces before them are copied into the file.
    PiecesAhead pieces([&csv](std::string& piece) { return csv.next(piece); });
    const WriteOutcome out = writeFileSafely(
        path, [&pieces](std::string& piece) { return pieces.next(piece); }, runCaptures());
    lastWriteFailed_ = !out.ok;
    setStatus(out.status);
}

}  // namespace corvane
