#include "intake/FrameLog.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/Text.h"

namespace corvane {

namespace {
constexpr std::size_t kBlockSize = std::size_t{1} << 22;

// The pieces of a summary line, written into a local buffer that is appended once: one
// std::string append per piece cost more than the rest of printing the log.
char* put(char* p, std::string_view text)
{
    // An empty stamp's view has no data pointer, and memcpy must never be given a null one.
    if (!text.empty()) std::memcpy(p, text.data(), text.size());
    return p + text.size();
}

char* putNumber(char* p, long long v, int width)
{
    char* const start = p;
    p = std::to_chars(p, p + 24, v).ptr;
    while (p - start < width) *p++ = ' ';
    return p;
}
}  // namespace

FrameLog::FrameLog() = default;
FrameLog::~FrameLog() = default;

void FrameLog::append(std::int32_t frameNumber, const Stamp& stamp, std::uint8_t counter, std::uint8_t application,
                      std::uint8_t message, std::span<const std::uint8_t> frame)
{
    const auto hex = frame.size() > 1 ? frame.subspan(1) : std::span<const std::uint8_t>();
    if (blocks_.empty() || used_ + hex.size() > blockSizes_.back()) {
        const std::size_t size = std::max(kBlockSize, hex.size());
        blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(size));
        blockSizes_.push_back(size);
        used_ = 0;
    }
    if (!hex.empty()) std::memcpy(blocks_.back().get() + used_, hex.data(), hex.size());
    if (entries_.empty() || entries_.back().size() == kEntriesPerChunk)
        entries_.emplace_back().reserve(kEntriesPerChunk);
    // Field by field into its place: an Entry put together on the stack first and then
    // copied was read back before its pieces had reached memory, which stalled every append.
    Entry& e = entries_.back().emplace_back();
    e.frameNumber = frameNumber;
    e.counter = counter;
    e.application = application;
    e.message = message;
    e.stamp = stamp;
    e.block = static_cast<std::uint32_t>(blocks_.size() - 1);
    e.offset = static_cast<std::uint32_t>(used_);
    e.length = hex.size();
    ++size_;
    used_ += hex.size();
}

std::span<const std::uint8_t> FrameLog::hexBytes(std::size_t i) const
{
    const Entry& e = entry(i);
    return {blocks_[e.block].get() + e.offset, static_cast<std::size_t>(e.length)};
}

namespace {
std::string_view textOf(const Stamp& stamp) { return stamp.view(); }
std::string_view textOf(std::string_view stamp)
{
    return {stamp.data(), std::min<std::size_t>(stamp.size(), kTimestampLength)};
}

// One body for the log's lines and a live front-end's, made for each kind of line: a body
// shared through a function of its own was a tenth slower on the log's hundreds of thousands.
template <class Line>
void writeSummaryLine(std::string& out, const Line& e)
{
    char line[96];  // at most 88: an 11-character number, the stamp, three bytes, the separators
    char* p = putNumber(line, e.frameNumber, 4);
    p = put(p, " | ");
    p = put(p, textOf(e.stamp));
    p = put(p, " | counter: ");
    p = putNumber(p, e.counter, 3);
    p = put(p, " | application ID: ");
    p = putNumber(p, e.application, 3);
    p = put(p, " | message ID: ");
    p = putNumber(p, e.message, 3);
    out.append(line, p);
}

struct LiveLine {
    std::int32_t frameNumber;
    std::string_view stamp;
    std::uint8_t counter, application, message;
};
}  // namespace

void appendSummaryLine(std::string& out, std::int32_t frameNumber, std::string_view stamp, std::uint8_t counter,
                       std::uint8_t application, std::uint8_t message)
{
    writeSummaryLine(out, LiveLine{frameNumber, stamp, counter, application, message});
}

void FrameLog::appendSummaryLine(std::string& out, std::size_t i) const { writeSummaryLine(out, entry(i)); }

std::string FrameLog::summaryLine(std::size_t i) const
{
    std::string out;
    out.reserve(96);
    appendSummaryLine(out, i);
    return out;
}

void FrameLog::appendHexLine(std::string& out, std::size_t i) const { appendHex(out, hexBytes(i)); }

std::string FrameLog::hexLine(std::size_t i) const
{
    std::string out;
    appendHexLine(out, i);
    return out;
}

}  // namespace corvane
