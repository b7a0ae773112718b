/*
 * Session hooks that turn capture frames into spooled SiDS records. A file start clears the
 * remembered time, and a timestamp frame sets it from its text. Each data frame is then forwarded
 * with that time, or counted as untimed, not data or unspooled. Progress callbacks are asked at
 * file starts, after each piece and every kFramesBetween frames. Once any of them answers false,
 * stopped_ latches and no later frame goes out.
 */
#include "CaptureForwarding.h"

#include <QFile>
#include <string_view>

#include "intake/FrameState.h"
#include "series/UtcTime.h"

namespace corvane {

void CaptureFrameTimes::timestampFrame(std::span<const std::uint8_t> frame)
{
    current_.reset();
    // A frame too short for the type byte plus the stamp text leaves the time unset, so the data
    // frames after it count as untimed.
    if (frame.size() < 1 + kTimestampLength) return;
    const std::string_view text(reinterpret_cast<const char*>(frame.data() + 1), kTimestampLength);
    if (const auto seconds = parseStampUtc(text)) current_ = *seconds * 1000;
}

bool CaptureForwarding::goOn(const std::function<bool()>& ask)
{
    if (!stopped_ && ask && !ask()) stopped_ = true;
    return !stopped_;
}

bool CaptureForwarding::yieldToEvents()
{
    times_.beginFile();
    return goOn(progress_.fileBegins);
}

bool CaptureForwarding::readProgress(std::int64_t done, std::int64_t size)
{
    if (stopped_) return false;
    if (progress_.pieceRead && !progress_.pieceRead(done, size)) stopped_ = true;
    return !stopped_;
}

void CaptureForwarding::timestampHandled(std::span<const std::uint8_t> frame) { times_.timestampFrame(frame); }

void CaptureForwarding::frameHandled(const FrameEvent& event)
{
    // The session reads the rest of the piece it holds; none of it goes out after a stop.
    if (stopped_) return;
    if (++sinceBetween_ >= kFramesBetween) {
        sinceBetween_ = 0;
        if (!goOn(progress_.between)) return;
    }
    const auto ms = times_.utcMs();
    // The record is built even without a time (using 0), so a command frame counts as notData
    // rather than untimed.
    auto record = SidsRecord::fromKissFrame(event.bytes, ms.value_or(0));
    if (!record) {
        ++counts_.notData;
    } else if (!ms) {
        ++counts_.untimed;
    } else if (forward_(*record)) {
        ++counts_.spooled;
    } else {
        ++counts_.unspooled;
    }
}

void CaptureForwarding::openError(const std::string& path, int /*code*/, const std::string& reason)
{
    openErrors_ << QFile::decodeName(QByteArray::fromStdString(path)) + QStringLiteral(": ") +
                       QString::fromLocal8Bit(reason.data(), static_cast<qsizetype>(reason.size()));
}

}  // namespace corvane
