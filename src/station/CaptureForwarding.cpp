#include "CaptureForwarding.h"

#include <QFile>
#include <string_view>

#include "intake/FrameState.h"
#include "series/UtcTime.h"

namespace corvane {

void CaptureFrameTimes::timestampFrame(std::span<const std::uint8_t> frame)
{
    current_.reset();
    if (frame.size() < 1 + kTimestampLength) return;
    const std::string_view text(reinterpret_cast<const char*>(frame.data() + 1), kTimestampLength);
    if (const auto seconds = parseStampUtc(text)) current_ = *seconds * 1000;
}

bool CaptureForwarding::yieldToEvents()
{
    times_.beginFile();
    return true;
}

void CaptureForwarding::timestampHandled(std::span<const std::uint8_t> frame) { times_.timestampFrame(frame); }

void CaptureForwarding::frameHandled(const FrameEvent& event)
{
    const auto ms = times_.utcMs();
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
