// The session's time series: what it keeps of every frame, and its export.

#include "Session.h"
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
    const WriteOutcome out = writeSeriesFile(path, series_, filter, runCaptures());
    lastWriteFailed_ = !out.ok;
    setStatus(out.status);
}

}  // namespace corvane
