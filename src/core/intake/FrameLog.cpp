/*
 * Keeps every received frame's summary and bytes in compact, append-only storage and prints them
 * back as log lines. Frames are indexed by arrival order. place files each frame's header and
 * stamp in a chunk of kChunkFrames slots. The append overloads store the bytes after the first one
 * either packed into shared blocks or, when longer than kSharedMost, in a buffer of their own.
 * Stamps are kept once per run of equal stamps, and frame numbers once per run of consecutive
 * numbers; the readers resolve an index through these tables and expect it to be below the count
 * of frames appended.
 */
#include "intake/FrameLog.h"

#include <algorithm>
#include <charconv>
#include <cstring>

#include "base/Text.h"

namespace corvane {

namespace {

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
    // The number is left-aligned and padded with blanks to width, and a longer number is never
    // cut: 7 at width 4 gives "7   ", while 12345 gives "12345".
    p = std::to_chars(p, p + 24, v).ptr;
    while (p - start < width) *p++ = ' ';
    return p;
}

constexpr std::string_view kAfterNumber = " | ";
constexpr std::string_view kCounter = " | counter: ";
constexpr std::string_view kApplication = " | application ID: ";
constexpr std::string_view kMessage = " | message ID: ";
constexpr int kNumberWidth = 4;
constexpr int kByteWidth = 3;

std::string_view textOf(std::string_view stamp)
{
    // Stamps handed in by a live front-end are cut to kTimestampLength characters; shorter ones
    // pass whole.
    return {stamp.data(), std::min<std::size_t>(stamp.size(), kTimestampLength)};
}

// One body for the log's lines and a live front-end's.
void writeLine(std::string& out, std::int64_t number, std::string_view stamp, std::uint8_t counter,
               std::uint8_t application, std::uint8_t message)
{
    char line[112];  // at most 96: a 20-character number, the stamp, three bytes, the separators
    char* p = putNumber(line, number, kNumberWidth);
    p = put(p, kAfterNumber);
    p = put(p, stamp);
    p = put(p, kCounter);
    p = putNumber(p, counter, kByteWidth);
    p = put(p, kApplication);
    p = putNumber(p, application, kByteWidth);
    p = put(p, kMessage);
    p = putNumber(p, message, kByteWidth);
    out.append(line, p);
}

std::size_t digits(std::int64_t v)
{
    char buf[24];
    return static_cast<std::size_t>(std::to_chars(buf, buf + sizeof buf, v).ptr - buf);
}

}  // namespace

FrameLog::FrameLog() = default;
FrameLog::~FrameLog() = default;

FrameLog::Chunk& FrameLog::place(std::int64_t frameNumber, const Stamp& stamp, std::uint8_t counter,
                                 std::uint8_t application, std::uint8_t message, std::size_t& k)
{
    // k is the slot within the current chunk, and 0 starts a new chunk; slots hold small offsets
    // from the chunk's first stamp and first block rather than full indexes.
    k = size_ & (kChunkFrames - 1);
    // A stamp is stored only when it differs from the previous frame's, so consecutive frames with
    // one stamp share one entry.
    const bool newStamp = stamps_.empty() || !(stamps_.back() == stamp);
    if (newStamp) stamps_.push_back(stamp);
    if (k == 0) {
        chunks_.push_back(std::make_unique_for_overwrite<Chunk>());
        chunks_.back()->firstStamp = stamps_.size() - 1;
        // The chunk starts at the block now being filled, not at a new one, because its first
        // frame's bytes may still go there.
        chunks_.back()->firstBlock = static_cast<std::uint32_t>(blocks_.empty() ? 0 : blocks_.size() - 1);
    }
    Chunk& c = *chunks_.back();
    // A run starts only where the number is not one more than the last: numbers 1, 2, 3, 10 give
    // the runs (0, 1) and (3, 10).
    if (numbers_.empty() || frameNumber != lastNumber_ + 1) numbers_.push_back({size_, frameNumber});
    lastNumber_ = frameNumber;
    c.stamp[k] = static_cast<std::uint16_t>(stamps_.size() - 1 - c.firstStamp);
    c.header[k] = {counter, application, message};
    return c;
}

void FrameLog::append(std::int64_t frameNumber, const Stamp& stamp, std::uint8_t counter, std::uint8_t application,
                      std::uint8_t message, std::span<const std::uint8_t> frame)
{
    std::size_t k = 0;
    Chunk& c = place(frameNumber, stamp, counter, application, message, k);
    // The frame's first byte is not kept among its hex bytes, so a frame of one byte or none keeps
    // no bytes.
    const auto hex = frame.size() > 1 ? frame.subspan(1) : std::span<const std::uint8_t>();
    if (hex.size() > kSharedMost) {
        c.place[k] = static_cast<std::uint32_t>(ownBuffers_.size());
        c.length[k] = kOwnBuffer;
        ownBuffers_.push_back({FrameBytes::copyOf(hex), 0});
    } else {
        if (!hex.empty()) {
            // Bytes that do not fit the block's remaining space start a new block, and the old
            // block's tail stays unused, because a frame's bytes are never split across blocks.
            if (blocks_.empty() || used_ + hex.size() > capacity_) {
                // A short capture (or a live run's first minutes) should not cost a megabyte
                // up front: blocks start small and double up to their full size.
                capacity_ = blocks_.empty() ? kFirstBlockSize : std::min(2 * capacity_, kBlockSize);
                blocks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(capacity_));
                used_ = 0;
            }
            std::memcpy(blocks_.back().get() + used_, hex.data(), hex.size());
        }
        const std::size_t block = blocks_.empty() ? 0 : blocks_.size() - 1 - c.firstBlock;
        // The block index, relative to the chunk's first block, goes in the high bits and the
        // offset within the block in the low bits; hexBytes takes them apart with the same shift
        // and mask.
        c.place[k] = static_cast<std::uint32_t>(block << kBlockShift | used_);
        c.length[k] = static_cast<std::uint16_t>(hex.size());
        used_ += hex.size();
    }
    ++size_;
}

void FrameLog::append(std::int64_t frameNumber, const Stamp& stamp, std::uint8_t counter, std::uint8_t application,
                      std::uint8_t message, FrameBytes&& frame)
{
    // Frames whose bytes after the first fit a shared block are copied there. A longer frame's
    // buffer is kept whole, with skip 1 hiding its first byte, so it is never copied.
    if (frame.size() <= kSharedMost + 1) return append(frameNumber, stamp, counter, application, message, frame.span());
    std::size_t k = 0;
    Chunk& c = place(frameNumber, stamp, counter, application, message, k);
    c.place[k] = static_cast<std::uint32_t>(ownBuffers_.size());
    c.length[k] = kOwnBuffer;
    ownBuffers_.push_back({std::move(frame), 1});
    ++size_;
}

std::span<const std::uint8_t> FrameLog::hexBytes(std::size_t i) const
{
    const Chunk& c = *chunks_[i >> kChunkShift];
    const std::size_t k = i & (kChunkFrames - 1);
    const std::uint16_t length = c.length[k];
    if (length == kOwnBuffer) {
        const OwnBuffer& own = ownBuffers_[c.place[k]];
        return own.bytes.span().subspan(own.skip);
    }
    // An empty frame may carry a place in a block that does not exist, so this returns before any
    // block is looked up.
    if (length == 0) return {};
    const std::uint32_t where = c.place[k];
    const std::uint8_t* block = blocks_[c.firstBlock + (where >> kBlockShift)].get();
    return {block + (where & (kBlockSize - 1)), length};
}

std::int64_t FrameLog::frameNumber(std::size_t i) const
{
    // Finds the last run starting at or before i: with runs (0, 1) and (3, 10), index 5 falls in
    // the second run and gives 10 + 2 = 12.
    const auto run = std::upper_bound(numbers_.begin(), numbers_.end(), i,
                                      [](std::size_t at, const NumberRun& r) { return at < r.first; }) -
                     1;
    return run->number + static_cast<std::int64_t>(i - run->first);
}

void FrameLog::appendSummaryLine(std::string& out, std::size_t i) const
{
    const Chunk& c = *chunks_[i >> kChunkShift];
    const std::size_t k = i & (kChunkFrames - 1);
    const auto& h = c.header[k];
    writeLine(out, frameNumber(i), stamps_[c.firstStamp + c.stamp[k]].view(), h[0], h[1], h[2]);
}

void appendSummaryLine(std::string& out, std::int64_t frameNumber, std::string_view stamp, std::uint8_t counter,
                       std::uint8_t application, std::uint8_t message)
{
    writeLine(out, frameNumber, textOf(stamp), counter, application, message);
}

std::string FrameLog::summaryLine(std::size_t i) const
{
    std::string out;
    out.reserve(112);
    appendSummaryLine(out, i);
    return out;
}

std::size_t FrameLog::summaryLineLength(std::size_t i) const
{
    const Chunk& c = *chunks_[i >> kChunkShift];
    const std::size_t k = i & (kChunkFrames - 1);
    // Gives the width writeLine would produce, without writing anything: the number padded to at
    // least four characters, and each header byte (at most 255) always exactly three.
    const std::size_t number = std::max<std::size_t>(digits(frameNumber(i)), kNumberWidth);
    return number + kAfterNumber.size() + stamps_[c.firstStamp + c.stamp[k]].view().size() + kCounter.size() +
           kApplication.size() + kMessage.size() + 3 * kByteWidth;
}

void FrameLog::appendHexLine(std::string& out, std::size_t i) const { appendHex(out, hexBytes(i)); }

std::string FrameLog::hexLine(std::size_t i) const
{
    std::string out;
    appendHexLine(out, i);
    return out;
}

}  // namespace corvane
